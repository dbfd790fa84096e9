// Wrapping a list's plug-ins in a new rack, and finding the rack that holds a plug-in.
#include <quorvelle_engine/plugins/internal/racks/quorvelle_RackFilter.h>
#include <quorvelle_engine/plugins/internal/racks/quorvelle_RackFilterTypeList.h>
#include <quorvelle_engine/plugins/quorvelle_AudioFilterList.h>
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/tracks/quorvelle_Track.h>
#include <quorvelle_engine/playback/quorvelle_TransportControl.h>
#include <quorvelle_engine/utilities/quorvelle_CrashTracer.h>
#include <quorvelle_engine/utilities/quorvelle_ModelIds.h>

namespace quorvelle_engine
{

// Builds a rack type around a list's plug-ins, and maps a plug-in back to the rack type that holds
// it. wrapFiltersInRack collects the chosen plug-ins, stops playback, has createRackTypeForFilters
// build and wire the rack type, then inserts one RackFilter instance at the first plug-in's
// position. The plug-ins are wired as a serial chain in array order, so that order decides the
// signal path. Of the two lookups, the first tests isInRack and so spares a plug-in outside a rack
// the search through the edit's rack types.
RackFilterType* getOwnerRackType (const AudioFilter& filter)
{
    return filter.isInRack() ? findOwnerRackType (filter) : nullptr;
}

// Matches on itemID rather than on the pointer, so a different object with the same ID also finds
// the type. The first match in list order wins.
RackFilterType* findOwnerRackType (const AudioFilter& filter)
{
    // The edit's rack list knows every rack type, also those without an instance.
    if (auto* list = getRackList (filter.edit))
        for (auto* type : list->getTypes())
            for (auto* f : type->getFilters())
                if (f->itemID == filter.itemID)
                    return type;

    return nullptr;
}

//==============================================================================
juce::ReferenceCountedObjectPtr<RackFilterType> AudioFilterList::createRackTypeForFilters (const juce::ReferenceCountedArray<AudioFilter>& filters,
                                                                                          RackFilterTypeList& list)
{
    CRASH_TRACER;

    if (filters.isEmpty())
        return {};

    auto rack = list.addNewRackType();

    if (rack == nullptr)
        return {};

    auto* first = filters.getFirst().get();
    auto* last = filters.getLast().get();

    if (filters.size() == 1)
        rack->rackName = first->getName() + " Wrapper";
    else if (auto* track = first->getOwnerTrack())
        rack->rackName = track->getName() + " Wrapper";
    else
        rack->rackName = juce::String ("Master Wrapper");

    // The higher index goes first, so that removing one pin cannot shift the index of the one
    // still to go. The pins added below take their names from the plug-ins' channels.
    rack->removeInput (2);
    rack->removeInput (1);
    rack->removeOutput (2);
    rack->removeOutput (1);

    const int n = filters.size();

    // The x position spreads the plug-ins evenly and keeps them off the edges: three of them land
    // at 0.25, 0.5 and 0.75.
    for (int i = 0; i < n; ++i)
        rack->addFilter (filters[i], { (float) (i + 1) / (float) (n + 1), 0.5f }, false);

    auto pinName = [] (const juce::String& name, int channel, bool input)
    {
        if (name.isNotEmpty() && name != "Unnamed")
            return name;

        if (channel == 0)   return juce::String (input ? "Left input" : "Left output");
        if (channel == 1)   return juce::String (input ? "Right input" : "Right output");
        return juce::String (input ? "Input " : "Output ") + juce::String (channel + 1);
    };

    // The default ID stands for the rack itself: as a source it means the rack's inputs, as a
    // destination its outputs.
    const ProjectItemID rackEnd;
    juce::StringArray ins, outs;
    first->getChannelNames (&ins, nullptr);
    last->getChannelNames (nullptr, &outs);

    // Channel c uses pin c + 1, because pin 0 is joined on its own below. A pin that addInput
    // refuses with a negative result gets no connection.
    for (int c = 0; c < std::min (ins.size(), RackFilterType::maxNumPins); ++c)
        if (rack->addInput (-1, pinName (ins[c], c, true)) >= 0)
            rack->addConnection (rackEnd, c + 1, first->itemID, c + 1);

    for (int c = 0; c < std::min (outs.size(), RackFilterType::maxNumPins); ++c)
        if (rack->addOutput (-1, pinName (outs[c], c, false)) >= 0)
            rack->addConnection (last->itemID, c + 1, rackEnd, c + 1);

    rack->addConnection (rackEnd, 0, first->itemID, 0);
    rack->addConnection (last->itemID, 0, rackEnd, 0);

    // Neighbours are joined on pin 0 and on the channels both have: four outputs into two inputs
    // gives pins 1 and 2. A single plug-in has no neighbour, so the loop does not run.
    for (int i = 0; i + 1 < n; ++i)
    {
        auto* a = filters[i].get();
        auto* b = filters[i + 1].get();
        juce::StringArray aOuts, bIns;
        a->getChannelNames (nullptr, &aOuts);
        b->getChannelNames (&bIns, nullptr);

        rack->addConnection (a->itemID, 0, b->itemID, 0);

        for (int j = 1; j <= std::min (aOuts.size(), bIns.size()); ++j)
            rack->addConnection (a->itemID, j, b->itemID, j);
    }

    return rack;
}

void AudioFilterList::wrapFiltersInRack (const juce::Array<Selectable*>& selected)
{
    CRASH_TRACER;
    auto filters = collectFiltersToWrap (selected);

    if (filters.isEmpty())
        return;

    auto& edit = filters.getFirst()->getEdit();

    if (auto* transport = edit.getTransport())
        if (transport->playing)
            transport->stop (false, false, true, false);

    edit.restartUndoTransactionTimer();

    auto* list = filters.getFirst()->getOwnerList();
    auto* rackList = getRackList (edit);

    if (list == nullptr || rackList == nullptr)
        return;

    // The position is read before the rack is built, so a change to the list during the build
    // cannot lose it.
    const int index = list->indexOf (filters.getFirst().get());

    if (auto rack = createRackTypeForFilters (filters, *rackList))
        list->insertFilter (RackFilter::create (*rack), index);
}

} // namespace quorvelle_engine
