// The properties panel of a rack instance: the standard plug-in rows, the name of its
// rack, the routing of its channels into and out of the rack's pins, its wet, dry and
// channel levels, and its MIDI controller mappings.

#include "RackInstancePropertyPanel.h"
#include "plugins/VSTPluginPanel.h"

#include "../properties/StringPropertyComp.h"
#include "../widgets/TextHelpers.h"

#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/plugins/internal/racks/quorvelle_RackFilterType.h>
#include <quorvelle_engine/utilities/quorvelle_ModelIds.h>

using namespace quorvelle_engine;

namespace
{

    // Fills the properties panel of the selected rack instances and carries edits back to them. A
    // row is known by the text of its PropertyID: createPropertySet adds it, and getProperty and
    // setProperty recognise the same text through the routing table, levelParameter and isOwnRow,
    // so the text has to agree in all of these places. Writes go to each distinct rack instance
    // selected, while reads come from the first selected object. Rows not recognised here pass to
    // AudioFilterBaseSelectableClass in both directions.
    struct Routing { const char* row; const juce::Identifier* property; bool input; bool right; };

    // The input flag picks the list a row chooses from, the rack's inputs or its outputs; the
    // right flag tells getProperty which channel's pin name to ask the rack for.
    const Routing routings[] = {
        { "Left Input Goes to:",       &ModelIds::leftTo,    true,  false },
        { "Right Input Goes to:",      &ModelIds::rightTo,   true,  true },
        { "Left Output Comes From:",   &ModelIds::leftFrom,  false, false },
        { "Right Output Comes From:",  &ModelIds::rightFrom, false, true },
    };

    // Null means that the row is not a routing row, which isOwnRow and the branches of setProperty
    // and getProperty test for. The pointer leads into the static table, so it never dangles.
    const Routing* findRouting (const PropertyID& id)
    {
        for (auto& r : routings)
            if (is (id, r.row))
                return &r;

        return nullptr;
    }

    // The parameter still belongs to the rack instance; the caller just borrows it. Null means
    // that the row is not a level row.
    AutomatableParameter* levelParameter (RackFilter& r, const PropertyID& id)
    {
        if (is (id, "Wet"))                 return r.wetParam.get();
        if (is (id, "Dry"))                 return r.dryParam.get();
        if (is (id, "Left Input Level"))    return r.leftInParam.get();
        if (is (id, "Right Input Level"))   return r.rightInParam.get();
        if (is (id, "Left Output Level"))   return r.leftOutParam.get();
        if (is (id, "Right Output Level"))  return r.rightOutParam.get();
        return nullptr;
    }

    /** The rows this panel reads and writes itself; the others are the plug-in base's. */
    bool isOwnRow (const PropertyID& id)
    {
        // A level or link row missing from this list would go to the base class and never reach
        // its branch below, so a new level row needs an entry here as well as in levelParameter.
        for (const char* own : { "Name", "Wet", "Dry", "Left Input Level", "Right Input Level", "Left Output Level",
                                 "Right Output Level", "Link Inputs", "Link Outputs" })
            if (is (id, own))
                return true;

        return findRouting (id) != nullptr;
    }
}

juce::Array<RackFilter*> RackFilterSelectableClass::getSelectedRacks (const SelectableList& selection)
{
    juce::Array<RackFilter*> result;

    // The cast passes over selected objects that are not rack instances, so a mixed selection does
    // no harm to the callers' loops.
    for (auto* s : selection)
        if (auto* r = dynamic_cast<RackFilter*> (s))
            result.addIfNotAlreadyThere (r);

    return result;
}

// Adds the rows in stages, from those that suit a mixed selection of plug-ins to those that need
// one instance with a rack type. Each early return hands back the rows added so far.
UIPropertySet RackFilterSelectableClass::createPropertySet (const SelectableList& selection)
{
    UIPropertySet set (selection);

    if (selection.isEmpty())
        return set;

    set.addButtonProperty (PropertyID ("Delete"), TRANS("Deletes the selected plugins"), 2, 26, 7, 6);
    set.addToggleButtonProperty (PropertyID ("Enabled"),
                                 TRANS("Bypasses the selected plugins") + " %%enable/disable selected plugins%%",
                                 3, 20, 7, 6);
    set.addToggleButtonProperty (PropertyID ("Remap on Tempo Change"), {}, 3, 14, 7, 6);

    if (! allOfOneClass (selection))
        return set;

    set.addProperty (new StringPropertyComp (PropertyID ("Name"), TRANS("The rack that this plugin is feeding into"),
                                             selection, false, false, 2.0f), 0, 0, 12);

    // type is null whenever rack is, so the single test of type below also covers the uses of rack
    // after it.
    auto* rack = dynamic_cast<RackFilter*> (selection.getFirst());
    auto* type = rack != nullptr ? rack->getRackType() : nullptr;

    // The pin choices and the parameters given to the sliders belong to one instance, so with
    // several selected no row after the name is added.
    if (selection.size() != 1 || type == nullptr)
        return set;

    set.addProperty (new PluginWindowShower (type->getWindowState(), *type), 31, 0, 1, 1);

    // setProperty asks for these lists again with the same argument to turn the picked text back
    // into a position; a different argument here could make that search miss.
    const auto ins = rack->getInputChoices (true), outs = rack->getOutputChoices (true);

    // Wet and dry run from 0 to 1 as linear gains, which getProperty converts to decibels for
    // display. The channel levels below run from -100 to 12 and skip that conversion.
    set.addNumberProperty (PropertyID ("Wet"), TRANS("Wet Level"), 0, 6, 10, 0.0, 1.0, 0.001, 2.0f, 1.2, false, rack->wetParam);
    set.addNumberProperty (PropertyID ("Dry"), TRANS("Dry Level"), 0, 7, 10, 0.0, 1.0, 0.001, 2.0f, 1.2, false, rack->dryParam);
    set.addChoiceProperty (PropertyID ("Left Input Goes to:"), ins,
                           TRANS("Shows which of the rack's inputs the left input channel should go to"), 0, 2, 12);
    set.addNumberProperty (PropertyID ("Left Input Level"), TRANS("Attenuation on the left input"), 12, 2, 15,
                           -100.0, 12.0, 0.01, 6.5f, 1.0, false, rack->leftInParam);
    set.addToggleButtonProperty (PropertyID ("Link Inputs"), TRANS("Links the left and right input levels together"), 0, 27, 2, 5);
    set.addChoiceProperty (PropertyID ("Right Input Goes to:"), ins,
                           TRANS("Shows which of the rack's inputs the right input channel should go to"), 0, 3, 12);
    set.addNumberProperty (PropertyID ("Right Input Level"), TRANS("Attenuation on the right input"), 12, 3, 15,
                           -100.0, 12.0, 0.01, 6.5f, 1.0, false, rack->rightInParam);
    set.addChoiceProperty (PropertyID ("Left Output Comes From:"), outs,
                           TRANS("Shows which of the rack's outputs comes out this plugin's left channel"), 0, 4, 12);
    set.addNumberProperty (PropertyID ("Left Output Level"), TRANS("Attenuation on the left output"), 12, 4, 15,
                           -100.0, 12.0, 0.01, 6.5f, 1.0, false, rack->leftOutParam);
    set.addToggleButtonProperty (PropertyID ("Link Outputs"), TRANS("Links the left and right output levels together"), 0, 27, 4, 5);
    set.addChoiceProperty (PropertyID ("Right Output Comes From:"), outs,
                           TRANS("Shows which of the rack's outputs comes out this plugin's right channel"), 0, 5, 12);
    set.addNumberProperty (PropertyID ("Right Output Level"), TRANS("Attenuation on the right output"), 12, 5, 15,
                           -100.0, 12.0, 0.01, 6.5f, 1.0, false, rack->rightOutParam);

    addMidiMappingProperties (set, selection, new PluginWindowShower (type->getWindowState(), *type));
    return set;
}

void RackFilterSelectableClass::setProperty (const SetPropertyParams& p)
{
    const auto& id = p.propertyID;

    // The base class takes the whole selection at once, so this has to happen before the loop;
    // inside it, the call would be repeated for each rack.
    if (! isOwnRow (id))
    {
        AudioFilterBaseSelectableClass::setProperty (p);
        return;
    }

    for (auto* rack : getSelectedRacks (p.selection))
    {
        auto* um = &rack->edit.getUndoManager();

        if (is (id, "Name"))
        {
            auto name = p.value.toString();

            if (name.isEmpty())
                name = TRANS("Unnamed");

            // The name is stored in the rack type, so instances of the same type share it. The
            // comparison keeps an unchanged name from adding an undo step.
            if (auto* type = rack->getRackType(); type != nullptr && type->rackName.get() != name)
                type->state.setProperty (ModelIds::name, name, um);
        }
        else if (auto* routing = findRouting (id))
        {
            // A choice row writes the text picked: "<none>" or "<pin>. <name>".
            const auto choices = routing->input ? rack->getInputChoices (true) : rack->getOutputChoices (true);
            const int n = p.value.isString() ? choices.indexOf (p.value.toString()) : (int) p.value;

            // This rack stays as it is, but the loop goes on, because the next one may have other
            // pins.
            if (n < 0)
                continue;

            const int pin = n == 0 ? -1 : n;

            // Picking the current choice again adds no undo step. A property not yet set reads as
            // 0, which equals neither -1 nor a listed pin, so the first choice is written.
            if ((int) rack->state.getProperty (*routing->property) != pin)
                rack->state.setProperty (*routing->property, pin, um);
        }
        else if (auto* param = levelParameter (*rack, id))
        {
            param->setParameter ((float) p.value, false);
        }
        else if (is (id, "Link Inputs"))
        {
            rack->inputsLinked = (bool) p.value;
            rack->changed();
        }
        else if (is (id, "Link Outputs"))
        {
            rack->outputsLinked = (bool) p.value;
            rack->changed();
        }
    }
}

// Shows the first selected object's values even when several are selected. An empty selection, a
// first object that is not a rack instance and rows of the base class are left to the base
// implementation.
juce::var RackFilterSelectableClass::getProperty (const GetPropertyParams& p)
{
    const auto& id = p.propertyID;
    auto* rack = p.selection.isEmpty() ? nullptr : dynamic_cast<RackFilter*> (p.selection.getFirst());

    if (rack == nullptr || ! isOwnRow (id))
        return AudioFilterBaseSelectableClass::getProperty (p);

    if (is (id, "Name"))
        return rack->getName();

    if (auto* routing = findRouting (id))
        return routing->input ? rack->getInputName (routing->right) : rack->getOutputName (routing->right);

    if (is (id, "Wet") || is (id, "Dry"))
    {
        const float v = levelParameter (*rack, id)->getCurrentValue();
        // The logarithm of 0 is minus infinity, so a gain of 0 is given as -100 dB instead, below
        // the -96 passed to the formatter. A gain of 0.5 gives about -6.02 dB and 1 gives 0 dB.
        const float db = v > 0.0f ? 20.0f * std::log10 (v) : -100.0f;
        return createValueWithSuffix (v, getGainDbText (db, 2, -96.0f));
    }

    // While linked, the right level shows the left one, which the processing uses.
    auto shown = id;

    // Just the lookup is redirected: the right parameter keeps its own value, which shows again
    // once the link is switched off.
    if (is (id, "Right Input Level") && rack->inputsLinked)     shown = PropertyID ("Left Input Level");
    if (is (id, "Right Output Level") && rack->outputsLinked)   shown = PropertyID ("Left Output Level");

    // Name, routing, wet and dry have returned by now, so a null parameter leaves the two link
    // rows.
    if (auto* param = levelParameter (*rack, shown))
    {
        const float v = param->getCurrentValue();
        return createValueWithSuffix (v, getGainText (v, 2, -100.0));
    }

    if (is (id, "Link Inputs"))     return rack->inputsLinked;
    if (is (id, "Link Outputs"))    return rack->outputsLinked;

    return {};
}
