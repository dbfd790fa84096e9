// The audio patch bay plug-in.
#include <quorvelle_engine/plugins/internal/routing/quorvelle_PatchBayFilter.h>
#include <quorvelle_engine/plugins/quorvelle_AudioFilterList.h>
#include <quorvelle_engine/plugins/quorvelle_FilterManager.h>
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/utilities/quorvelle_AudioScratchBuffer.h>
#include <quorvelle_engine/utilities/quorvelle_ModelIds.h>

#include <cmath>

namespace quorvelle_engine
{

// Mixes the incoming channels into a stereo pair along a list of wires, each with its own gain.
// The wires are children of the plug-in's state, and WireList mirrors them as objects that
// applyToBuffer walks under the list's lock. Changes to them reach the plug-in through an
// asynchronous update. Channel names come from the neighbours in the chain, with a flag that stops
// two patch bays from asking each other for ever.
QV_REGISTER_BUILT_IN_FILTER_TYPE (PatchBayFilter, "patchbay")

const char* PatchBayFilter::xmlTypeName = "patchbay";

PatchBayFilter::Wire::Wire (const juce::ValueTree& v, juce::UndoManager* um)
    : state (v)
{
    srcChan.referTo (state, ModelIds::srcChan, um, 0);
    dstChan.referTo (state, ModelIds::dstChan, um, 0);
    gainDb.referTo (state, ModelIds::gainDb, um, 0.0f);
}

PatchBayFilter::WireList::WireList (PatchBayFilter& p, const juce::ValueTree& v)
    : ValueTreeObjectList (v), patchBay (p)
{
    // Called here and not in the base constructor, because createNewObject is virtual and needs
    // patchBay, which is set by now.
    populateObjects();
}

PatchBayFilter::WireList::~WireList()
{
    // The pending update would call back into the plug-in. The objects are released here because
    // destroyObject can no longer be reached once the base destructor runs.
    cancelPendingUpdate();
    releaseAllObjects();
}

bool PatchBayFilter::WireList::isSuitableChild (const juce::ValueTree& v) const
{
    return v.hasType (ModelIds::CONNECTION);
}

PatchBayFilter::Wire* PatchBayFilter::WireList::createNewObject (const juce::ValueTree& v)
{
    return new Wire (v, &patchBay.edit.getUndoManager());
}

void PatchBayFilter::WireList::handleAsyncUpdate()
{
    patchBay.changed();
}

//==============================================================================
PatchBayFilter::PatchBayFilter (const AudioFilterCreationInfo& info)
    : AudioFilter (info)
{
    // The list must exist before addWire, which searches it for duplicates.
    wires = std::make_unique<WireList> (*this, state);

    if (info.isNewPlugin)
    {
        // A new plug-in starts as a straight stereo pass at 0 dB, set up without undo steps.
        addWire (0, 0, nullptr, 0.0f);
        addWire (1, 1, nullptr, 0.0f);
    }
}

PatchBayFilter::~PatchBayFilter()
{
    notifyListenersOfDeletion();
    wires.reset();
}

void PatchBayFilter::addWire (int src, int dst, juce::UndoManager* um, float gain)
{
    // A second wire between the same channels would add the signal twice. The existing wire keeps
    // its gain; the one passed in is ignored.
    for (auto* w : wires->objectArray)
        if (w->srcChan.get() == src && w->dstChan.get() == dst)
            return;

    state.appendChild (juce::ValueTree (ModelIds::CONNECTION, { { ModelIds::srcChan, src }, { ModelIds::dstChan, dst },
                                                                { ModelIds::gainDb, gain } }), um);
}

void PatchBayFilter::getChannelNames (juce::StringArray* inputNames, juce::StringArray* outputNames)
{
    auto* list = getOwnerList();
    const int index = list != nullptr ? list->indexOf (this) : -1;

    auto neighbour = [&] (int offset) -> AudioFilter*
    {
        // While this patch bay is asking a neighbour, a question coming back finds no neighbour
        // and gets the stereo names. Otherwise two adjacent patch bays would recurse without end,
        // one asking for inputs and the other for outputs. An index of -1 also covers a missing
        // list.
        if (index < 0 || askingNeighbour)
            return nullptr;

        return list->getFilters()[index + offset];
    };

    const juce::ScopedValueSetter<bool> guard (askingNeighbour, askingNeighbour);

    if (inputNames != nullptr)
    {
        if (auto* before = neighbour (-1))
        {
            askingNeighbour = true;
            before->getChannelNames (nullptr, inputNames);
            askingNeighbour = false;
        }
        else
        {
            addStereoChannelNames (inputNames);
        }
    }

    if (outputNames != nullptr)
    {
        if (auto* after = neighbour (1))
        {
            askingNeighbour = true;
            after->getChannelNames (outputNames, nullptr);
            askingNeighbour = false;
        }
        else
        {
            addStereoChannelNames (outputNames);
        }
    }
}

void PatchBayFilter::applyToBuffer (const AudioRenderContext& rc)
{
    auto* dest = rc.audioBuffer;

    if (dest == nullptr)
        return;

    const int n = rc.numSamples, s = rc.startSample;
    // The wires are summed in a separate buffer because outputs 0 and 1 may also be sources: with
    // 0 and 1 swapped, writing in place would overwrite a channel before it was read.
    AudioScratchBuffer scratch (2, n);
    scratch.buffer.clear();
    bool anyAdded = false;

    {
        const juce::ScopedLock sl (wires->listLock);

        for (auto* w : wires->objectArray)
        {
            const int src = w->srcChan.get(), dst = w->dstChan.get();
            // Decibels to amplitude: 0 dB gives 1, 20 dB gives 10 and -20 dB gives 0.1.
            const float gain = std::pow (10.0f, w->gainDb.get() / 20.0f);

            // A wire whose source channel is not in this block is skipped, so it stays in the
            // state and simply adds nothing.
            if ((dst == 0 || dst == 1) && juce::isPositiveAndBelow (src, dest->getNumChannels()) && ! dest->hasBeenCleared())
            {
                scratch.buffer.addFrom (dst, 0, *dest, src, s, n, gain);
                anyAdded = true;
            }
        }
    }

    // The block always leaves with two channels; the storage is kept where it can be.
    makeBufferStereo (*dest, s, n);

    // With nothing wired the block must be silent, not pass its input through.
    if (! anyAdded)
    {
        dest->clear (s, n);
        return;
    }

    // Scratch samples start at 0, while the block starts at s within the destination.
    dest->copyFrom (0, s, scratch.buffer, 0, 0, n);
    dest->copyFrom (1, s, scratch.buffer, 1, 0, n);
}

} // namespace quorvelle_engine
