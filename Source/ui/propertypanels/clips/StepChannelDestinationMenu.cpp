// The destination menu of the step channel panel: routes step channels to a MIDI
// plug-in of their track through a rack and a MIDI patch bay in it.

#include "StepChannelPropertyPanel.h"
#include "../../widgets/MenuHelpers.h"

#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/tracks/quorvelle_AudioTrack.h>
#include <quorvelle_engine/plugins/quorvelle_AudioFilterCache.h>
#include <quorvelle_engine/plugins/quorvelle_AudioFilterList.h>
#include <quorvelle_engine/plugins/internal/racks/quorvelle_RackFilter.h>
#include <quorvelle_engine/plugins/internal/racks/quorvelle_RackFilterType.h>
#include <quorvelle_engine/plugins/internal/racks/quorvelle_RackFilterTypeList.h>
#include <quorvelle_engine/plugins/internal/routing/quorvelle_MidiPatchBayFilter.h>
#include <quorvelle_engine/selection/quorvelle_SelectionManager.h>

using namespace quorvelle_engine;
using Channel = StepClip::Channel;

namespace
{
    bool isDestination (AudioFilter& f)
    {
        return (f.isInstrument() || f.takesMidiInput()) && dynamic_cast<RackFilter*> (&f) == nullptr;
    }

    bool hasConnection (const RackFilterType& rack, ProjectItemID src, int srcPin, ProjectItemID dst, int dstPin)
    {
        for (auto* c : rack.getConnections())
            if (c->src.get() == src && c->dst.get() == dst && (srcPin < 0 || c->srcPin.get() == srcPin)
                  && (dstPin < 0 || c->dstPin.get() == dstPin))
                return true;

        return false;
    }

    /** The lowest MIDI channel from 1 up that no channel of the clip plays on and that
        the patch bay does not already pass on for another channel.
    */
    int lowestFreeMidiChannel (const StepClip& clip, const MidiPatchBayFilter::MidiMappingTable& table)
    {
        for (int d = 1;; ++d)
        {
            bool used = d <= 16 && table[(size_t) d] != 0;

            for (auto* c : clip.getChannels())
                used = used || c->channel.get() == d;

            if (! used)
                return d;
        }
    }

    /** The first patch bay of the rack wired from the rack's MIDI input to the plug-in
        that passes any channel on; null when there is none.
    */
    MidiPatchBayFilter* findPatchBayInFront (RackFilterType& rack, AudioFilter& target)
    {
        const ProjectItemID rackPins;

        for (auto* f : rack.getFilters())
        {
            auto* bay = dynamic_cast<MidiPatchBayFilter*> (f);

            if (bay == nullptr || ! hasConnection (rack, bay->itemID, -1, target.itemID, -1)
                  || ! hasConnection (rack, rackPins, 0, bay->itemID, 0))
                continue;

            return bay->getFirstMappedChannel().first != -1 ? bay : nullptr;
        }

        return nullptr;
    }

    /** A new patch bay between the rack's MIDI input and the plug-in, passing nothing. */
    MidiPatchBayFilter* addPatchBayInFront (Edit& edit, RackFilterType& rack, AudioFilter& target)
    {
        auto made = edit.getFilterCache()->getOrCreateFilterForState (MidiPatchBayFilter::createState());
        auto* bay = dynamic_cast<MidiPatchBayFilter*> (made.get());

        if (bay == nullptr)
            return nullptr;

        const ProjectItemID rackPins;
        rack.addFilter (made, { 0.1f, rack.getFilterPosition (&target).y }, false);
        rack.addConnection (rackPins, 0, bay->itemID, 0);
        rack.addConnection (bay->itemID, 0, target.itemID, 0);
        rack.removeConnection (rackPins, 0, target.itemID, 0);
        StepClipChannelSelectableClass::placeFilterClearOfOthers (rack, *bay);

        MidiPatchBayFilter::MidiMappingTable none {};
        bay->setMappings (none);
        return bay;
    }

    /** Gives the channel a MIDI channel that a patch bay in front of the plug-in passes
        on to it as the MIDI channel the step channel had, making the patch bay when the
        rack has none wired that way. Every channel routed so gets an entry of its own,
        so channels routed to one plug-in keep their own MIDI channels there; a channel
        whose MIDI channel the patch bay passes on already is left as it is.
    */
    void connectPlugin (Channel& channel, RackFilterType& rack, AudioFilter& target)
    {
        auto* bay = findPatchBayInFront (rack, target);

        if (bay == nullptr)
            bay = addPatchBayInFront (channel.clip.edit, rack, target);

        if (bay == nullptr)
            return;

        auto table = bay->getMappings();
        const int c = channel.channel.get();
        const bool midiChannel = c >= 1 && c <= 16;

        if (midiChannel && table[(size_t) c] >= 1 && table[(size_t) c] <= 16)
            return;

        int d = lowestFreeMidiChannel (channel.clip, table);

        if (d > 16)
            d = c;

        if (d >= 1 && d <= 16 && midiChannel)
        {
            table[(size_t) d] = (juce::int8) c;
            bay->setMappings (table);
        }

        if (c != d)
            channel.channel = d;
    }
}

//==============================================================================
void StepClipChannelSelectableClass::placeFilterClearOfOthers (RackFilterType& rack, AudioFilter& filter)
{
    const auto filters = rack.getFilters();
    const auto p = rack.getFilterPosition (&filter);
    const juce::Rectangle<float> box (p.x - 0.05f, p.y - 0.05f, 0.1f, 0.1f);
    auto position = p;

    for (auto* other : filters)
    {
        if (other == &filter || ! box.contains (rack.getFilterPosition (other)))
            continue;

        if (position.y + 0.1f <= 1.0f)
            position.y += 0.1f;
        else
            position.x += 0.1f;
    }

    const int index = filters.indexOf (&filter);

    if (index >= 0)
        rack.setFilterPosition (index, position);
}

void StepClipChannelSelectableClass::showDestinationMenu (const juce::Array<Channel*>& channels)
{
    if (channels.isEmpty())
        return;

    auto* track = dynamic_cast<AudioTrack*> (channels.getFirst()->clip.getTrack());

    if (track == nullptr)
        return;

    juce::ReferenceCountedArray<AudioFilter> all;
    track->collectFilters (all);
    juce::Array<AudioFilter*> onTrack, inRacks;

    for (auto* f : all)
        if (isDestination (*f))
            onTrack.add (f);

    for (auto* f : all)
        if (auto* rackFilter = dynamic_cast<RackFilter*> (f))
            if (auto* type = rackFilter->getRackType())
                for (auto* inner : type->getFilters())
                    if (isDestination (*inner))
                        inRacks.add (inner);

    juce::PopupMenu m;
    int id = 1;

    for (auto* f : onTrack)
        addItemWithShortcut (m, f->getName(), id++, 0, nullptr);

    if (! onTrack.isEmpty())
        m.addSeparator();

    for (auto* f : inRacks)
        addItemWithShortcut (m, f->getName(), id++, 0, nullptr);

    if (onTrack.isEmpty() && inRacks.isEmpty())
        addItemWithShortcut (m, TRANS("No plugins on track"), 1, 0, nullptr, false);

    const int r = showMenuAtButtonUnderMouse (m);

    if (r < 1 || r > onTrack.size() + inRacks.size())
        return;

    auto& edit = track->edit;
    edit.restartUndoTransactionTimer();
    AudioFilter::Ptr target = r > onTrack.size() ? inRacks[r - onTrack.size() - 1] : onTrack[r - 1];

    if (r <= onTrack.size())
    {
        RackFilterType* firstRack = nullptr;

        for (auto* f : all)
        {
            if (auto* rackFilter = dynamic_cast<RackFilter*> (f))
            {
                firstRack = rackFilter->getRackType();
                break;
            }
        }

        if (firstRack != nullptr)
        {
            firstRack->addFilter (target, { 0.5f, 0.5f }, false);
            placeFilterClearOfOthers (*firstRack, *target);
            const ProjectItemID rackPins;

            for (int pin = 0; pin < 3; ++pin)
            {
                firstRack->addConnection (rackPins, pin, target->itemID, pin);
                firstRack->addConnection (target->itemID, pin, rackPins, pin);
            }
        }
        else
        {
            AudioFilterList::wrapFiltersInRack ({ target.get() });
        }
    }

    if (auto* rackList = getRackList (edit))
        if (auto rack = RackFilterTypeList::findRackTypeContaining (rackList->getTypes(), target.get()))
            for (auto* c : channels)
                connectPlugin (*c, *rack, *target);

    for (auto* sm : SelectionManager::getAllSelectionManagers())
        sm->selectionChanged();
}
