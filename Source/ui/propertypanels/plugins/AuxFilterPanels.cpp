// The aux send and return panels.

#include "AuxFilterPanels.h"
#include "../../properties/StringPropertyComp.h"

#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/edit/quorvelle_EditMidiSync.h>
#include <quorvelle_engine/plugins/internal/quorvelle_VolAutomatableParameter.h>
#include <quorvelle_engine/plugins/internal/routing/quorvelle_AuxReturnFilter.h>
#include <quorvelle_engine/plugins/internal/routing/quorvelle_AuxSendFilter.h>
#include <quorvelle_engine/selection/quorvelle_SelectionManager.h>

using namespace quorvelle_engine;

namespace
{

    /** The first object's edit: both panels show bus rows only for plug-ins of an edit. */
    Edit* findEdit (const SelectableList& list)
    {
        if (auto* f = dynamic_cast<AudioFilter*> (list.getFirst()))
            return &f->getEdit();

        return nullptr;
    }

    /** The standard rows, then the bus and bus name rows. False when the panel stops at
        the standard rows (several objects of different types).
    */
    bool startAuxPanel (UIPropertySet& set, const SelectableList& list, const juce::String& busTip)
    {
        // Replaces the caller's set, so a panel must add its own rows after this call. For a
        // plug-in of a clip effect the standard part is empty, and the bus rows still follow.
        set = AudioFilterBaseSelectableClass::addStandardFilterProperties (list);

        // A send and a return selected together get only the standard rows, because the bus rows
        // are read and written for one plug-in type at a time.
        if (list.size() > 1 && ! AudioFilterBaseSelectableClass::allOfOneClass (list))
            return false;

        if (auto* edit = findEdit (list))
        {
            set.addChoiceProperty (PropertyID ("Bus"), getAuxBusLabels (*edit), busTip, 0, 0, 10);
            set.addProperty (new StringPropertyComp (PropertyID ("Bus Name"), TRANS("Can be used to rename the currently chosen bus number"),
                                                     list, false, false, 4.0f), 0, 1, 10, 1);
        }

        return true;
    }

    template <typename Filter>
    juce::var getBusProperty (const SelectableClassWithPropertyPanel::GetPropertyParams& params, bool& handled)
    {
        // The flag tells an id answered here from a foreign one. The value alone cannot, as an
        // empty string is a valid answer when no plug-in of the type is selected.
        handled = true;
        auto* f = params.selection.template getItemsOfType<Filter>().getFirst();

        // The first plug-in of the type speaks for the selection. Its bus number is a zero-based
        // place in the label list, so bus 0 shows the first label.
        if (is (params.propertyID, "Bus"))
            return f != nullptr ? getAuxBusLabels (f->getEdit())[f->busNumber.get()] : juce::String();

        if (is (params.propertyID, "Bus Name"))
            return f != nullptr ? EditMidiSync::getAuxBusName (f->getEdit(), f->busNumber.get()) : juce::String();

        handled = false;
        return {};
    }

    /** "Bus", "Bus Name" and the two switching buttons; false for any other id. */
    template <typename Filter>
    bool setBusProperty (const SelectableClassWithPropertyPanel::SetPropertyParams& params,
                         const char* disableId, const char* enableId)
    {
        const auto& id = params.propertyID;
        const auto targets = params.selection.template getItemsOfType<Filter>();

        if (is (id, "Bus"))
        {
            // The choice arrives as its label text. Text without a bus number gives -1 and changes
            // nothing, but the id still counts as handled.
            const int bus = getBusFromChoice (params.value.toString());

            if (bus >= 0)
                for (auto* f : targets)
                    if (f->busNumber.get() != bus)
                        f->busNumber = bus;

            return true;
        }

        // Claims the ids even with nothing to act on, so that the caller does not pass them to the
        // base class, and makes sure getFirst() below is not null.
        if (targets.isEmpty())
            return is (id, "Bus Name") || is (id, disableId) || is (id, enableId);

        auto& edit = targets.getFirst()->getEdit();

        if (is (id, "Bus Name"))
        {
            for (auto* f : targets)
            {
                // The name is stored for the bus in the edit, not for the plug-in, so targets on
                // different buses each give their own bus the same text.
                EditMidiSync::setAuxBusName (f->getEdit(), f->busNumber.get(), params.value.toString());
                f->changed();
            }

            // Other sends and returns may use a renamed bus, so each one in this list is told,
            // whatever its bus.
            for (auto* f : edit.getAllFilters (false))
                if (dynamic_cast<AuxSendFilter*> (f) != nullptr || dynamic_cast<AuxReturnFilter*> (f) != nullptr)
                    f->changed();

            // Every panel rebuilds its bus choices.
            for (auto* m : SelectionManager::getAllSelectionManagers())
                m->selectionChanged();

            return true;
        }

        if (is (id, disableId) || is (id, enableId))
        {
            // The targets end up enabled with either button; only the others follow the button
            // pressed. With a target on bus 2 and others on buses 2 and 5, just the other one on
            // bus 2 is switched.
            juce::Array<int> buses;

            for (auto* f : targets)
            {
                f->setEnabled (true);
                buses.addIfNotAlreadyThere (f->busNumber.get());
            }

            const bool enable = is (id, enableId);

            // The cast keeps to one kind: a send's buttons leave the returns on the same bus
            // alone.
            for (auto* f : edit.getAllFilters (false))
                if (auto* other = dynamic_cast<Filter*> (f))
                    if (! targets.contains (other) && buses.contains (other->busNumber.get()))
                        other->setEnabled (enable);

            return true;
        }

        return false;
    }
}

int getBusFromChoice (const juce::String& text)
{
    // Reads at most two characters from index 5 and stops at the first non-digit: "Bus #3: Drums"
    // gives "3:", then "3", so bus 2, and "Bus #16" gives bus 15. A number of 0 gives -1, as
    // missing digits do.
    const auto digits = text.substring (5, 7).initialSectionContainingOnly ("0123456789");
    const int n = digits.getIntValue();
    return digits.isNotEmpty() && n > 0 ? n - 1 : -1;
}

//==============================================================================
UIPropertySet AuxSendFilterSelectableClass::createPropertySet (const SelectableList& list)
{
    UIPropertySet set (list);

    if (! startAuxPanel (set, list, TRANS("Which of the aux buses the audio should go to")))
        return set;

    set.addNumberProperty (PropertyID ("Send"), TRANS("Amount of the signal to send"), 0, 3, 16, -100.0, 6.0, 0.1, 4.0f, 4.0, false);
    set.addButtonProperty (PropertyID ("Mute/Unmute"), TRANS("Lowers or raises the send level"), 3, 16, 3, 4);
    // The ids are matched by their text in getProperty and setProperty, so a new wording has to go
    // into all three places.
    set.addButtonProperty (PropertyID ("Disable all other send plugins on this bus"),
                           TRANS("Disables all other send plugins that are going to the same return bus"), 3, 20, 0, 12);
    set.addButtonProperty (PropertyID ("Enable all other send plugins on this bus"),
                           TRANS("Enables all other send plugins that are going to the same return bus"), 3, 20, 1, 12);
    // Comes last because it moves the set to the mappings page, where later rows would land.
    addMidiMappingProperties (set, list);
    return set;
}

juce::var AuxSendFilterSelectableClass::getProperty (const GetPropertyParams& params)
{
    bool handled = false;
    auto v = getBusProperty<AuxSendFilter> (params, handled);

    if (handled)
        return v;

    const auto& id = params.propertyID;

    if (is (id, "Mute/Unmute") || is (id, "Disable all other send plugins on this bus")
          || is (id, "Enable all other send plugins on this bus"))
        return {};

    // With no send in the selection this falls through to the base class, which answers void for
    // the id.
    if (is (id, "Send"))
        if (auto* f = params.selection.getItemsOfType<AuxSendFilter>().getFirst())
        {
            // The parameter holds a fader position, so the number is converted to decibels, while
            // the text comes from the parameter's own formatting.
            const float position = f->sendLevel->getCurrentValue();
            return createValueWithSuffix (VolumeFader::positionToDb (position), f->sendLevel->valueToString (position));
        }

    return AudioFilterBaseSelectableClass::getProperty (params);
}

void AuxSendFilterSelectableClass::setProperty (const SetPropertyParams& params)
{
    if (setBusProperty<AuxSendFilter> (params, "Disable all other send plugins on this bus",
                                       "Enable all other send plugins on this bus"))
        return;

    const auto& id = params.propertyID;

    if (is (id, "Send"))
    {
        const float dB = (float) (double) params.value;
        // Turns decibels into a fader position: 6 dB gives exp (0) = 1 and 0 dB gives exp (-0.3),
        // about 0.74. The bottom of the range, -100 dB, becomes exactly 0, where the formula would
        // leave about 0.005.
        const float position = dB > -100.0f ? std::exp ((dB - 6.0f) * 0.05f) : 0.0f;

        for (auto* f : params.selection.getItemsOfType<AuxSendFilter>())
            if (f->sendLevel->getCurrentValue() != position)
            {
                f->sendLevel->setParameter (position, false);
                f->changed();
            }
    }
    else if (is (id, "Mute/Unmute"))
    {
        // Whether a send is muted is judged by its level, not by a flag: above -90 dB it gets
        // muted, otherwise unmuted. Each send decides for itself, so a mixed selection is swapped,
        // not made uniform.
        for (auto* f : params.selection.getItemsOfType<AuxSendFilter>())
            f->setMute (VolumeFader::positionToDb (f->sendLevel->getCurrentValue()) > -90.0f);
    }
    else
    {
        AudioFilterBaseSelectableClass::setProperty (params);
    }
}

//==============================================================================
UIPropertySet AuxReturnFilterSelectableClass::createPropertySet (const SelectableList& list)
{
    UIPropertySet set (list);

    if (! startAuxPanel (set, list, TRANS("Which of the aux buses this return will take audio from")))
        return set;

    set.addButtonProperty (PropertyID ("Disable all other return plugins on this bus"),
                           TRANS("Disables all other return plugins that are using the same bus"), 3, 20, 0, 12);
    set.addButtonProperty (PropertyID ("Enable all other return plugins on this bus"),
                           TRANS("Enables all other return plugins that are using the same bus"), 3, 20, 1, 12);
    return set;
}

juce::var AuxReturnFilterSelectableClass::getProperty (const GetPropertyParams& params)
{
    bool handled = false;
    auto v = getBusProperty<AuxReturnFilter> (params, handled);

    if (handled)
        return v;

    if (is (params.propertyID, "Disable all other return plugins on this bus")
          || is (params.propertyID, "Enable all other return plugins on this bus"))
        return {};

    return AudioFilterBaseSelectableClass::getProperty (params);
}

void AuxReturnFilterSelectableClass::setProperty (const SetPropertyParams& params)
{
    // True means that the id was a bus row or one of the two buttons, even if nothing changed; the
    // remaining ids go to the standard rows.
    if (! setBusProperty<AuxReturnFilter> (params, "Disable all other return plugins on this bus",
                                           "Enable all other return plugins on this bus"))
        AudioFilterBaseSelectableClass::setProperty (params);
}
