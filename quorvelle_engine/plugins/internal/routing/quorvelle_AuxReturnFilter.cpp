// The aux return plug-in.
#include <quorvelle_engine/plugins/internal/routing/quorvelle_AuxReturnFilter.h>
#include <quorvelle_engine/plugins/quorvelle_FilterManager.h>
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/edit/quorvelle_EditMidiSync.h>
#include <quorvelle_engine/utilities/quorvelle_AudioUtilities.h>
#include <quorvelle_engine/utilities/quorvelle_ModelIds.h>

namespace quorvelle_engine
{

// Collects what the sends put on an aux bus and adds it to the return's track, and provides the
// bus labels and state. Two buffers separate the sides: writeFromSend mixes into one while
// applyToBuffer reads the other, and prepareForNextBlock swaps them once a block. The return
// therefore plays what was written before the latest swap. Sample counts, not cleared buffers,
// tell how much of each side is valid. initialiseFilter must run first, as sends are ignored until
// it sets the active flag.
QV_REGISTER_BUILT_IN_FILTER_TYPE (AuxReturnFilter, "auxreturn")

const char* AuxReturnFilter::xmlTypeName = "auxreturn";

juce::String getDefaultAuxBusLabel (int busNumber)
{
    return "Bus #" + juce::String (busNumber + 1);
}

// Gives one label for each of 16 buses, in bus order, so a label's index is the bus number. Bus 2
// named "Reverb" reads "Bus #3 (Reverb)"; without a name it stays "Bus #3".
juce::StringArray getAuxBusLabels (const Edit& edit)
{
    juce::StringArray labels;

    for (int i = 0; i < 16; ++i)
    {
        auto label = getDefaultAuxBusLabel (i);
        const auto name = EditMidiSync::getAuxBusName (edit, i);

        if (name.isNotEmpty())
            label << " (" << name << ")";

        labels.add (label);
    }

    return labels;
}

// A named bus shows its name and an unnamed one its number from 1. For bus 2 with the prefixes of
// getShortName, that is "R:Reverb" or "Ret:3".
juce::String getAuxPluginName (const Edit& edit, int busNumber, const char* namedPrefix, const juce::String& unnamedPrefix)
{
    const auto name = EditMidiSync::getAuxBusName (edit, busNumber);
    return name.isNotEmpty() ? namedPrefix + name : unnamedPrefix + juce::String (busNumber + 1);
}

juce::ValueTree createAuxFilterState (const char* type, int busNumber)
{
    juce::ValueTree v (ModelIds::FILTER);
    v.setProperty (ModelIds::type, type, nullptr);
    v.setProperty (ModelIds::busNum, busNumber, nullptr);
    return v;
}

//==============================================================================
AuxReturnFilter::AuxReturnFilter (const AudioFilterCreationInfo& info)
    : AudioFilter (info)
{
    busNumber.referTo (state, ModelIds::busNum, &edit.getUndoManager(), 0);
}

AuxReturnFilter::~AuxReturnFilter()
{
    notifyListenersOfDeletion();
}

juce::ValueTree AuxReturnFilter::create (int bus)
{
    return createAuxFilterState (xmlTypeName, bus);
}

juce::String AuxReturnFilter::getName()
{
    return getAuxPluginName (edit, busNumber.get(), "R:", TRANS("Aux Return") + " #");
}

juce::String AuxReturnFilter::getShortName()
{
    return getAuxPluginName (edit, busNumber.get(), "R:", "Ret:");
}

void AuxReturnFilter::restorePluginStateFromValueTree (const juce::ValueTree& v)
{
    // A state without a bus number leaves the current bus in place instead of resetting it to 0.
    if (v.hasProperty (ModelIds::busNum))
        busNumber = (int) v.getProperty (ModelIds::busNum);
}

// One input channel gives one output, six give two, and none gives two.
int AuxReturnFilter::getNumOutputChannels (int numInputChannels)
{
    // A return on a track that plays nothing still brings its bus in stereo.
    return numInputChannels > 0 ? std::min (numInputChannels, 2) : 2;
}

void AuxReturnFilter::initialiseFilter (const AudioNodePrepareInfo& info)
{
    // The buffers are allocated and cleared before the lock is taken, so a send is not kept
    // waiting for that. Twice the block size leaves room for a larger block without resizing in
    // writeFromSend.
    const int size = 2 * std::max (1, info.blockSizeSamples);
    auto read = std::make_unique<juce::AudioBuffer<float>> (2, size);
    auto write = std::make_unique<juce::AudioBuffer<float>> (2, size);
    read->clear();
    write->clear();

    const juce::ScopedLock sl (lock);
    readBuffer = std::move (read);
    writeBuffer = std::move (write);
    samplesToRead = 0;
    samplesWritten = 0;
    // A time no real block starts at, so the first block after initialising makes its exchange.
    lastExchangeTime = -1.0e300;
    active = true;
}

void AuxReturnFilter::deinitialiseFilter()
{
    // The buffers are swapped into these locals so that their memory is freed after the lock is
    // released.
    std::unique_ptr<juce::AudioBuffer<float>> read, write;

    {
        const juce::ScopedLock sl (lock);
        active = false;
        samplesToRead = 0;
        samplesWritten = 0;
        std::swap (read, readBuffer);
        std::swap (write, writeBuffer);
    }
}

void AuxReturnFilter::prepareForNextBlock (const AudioRenderContext& rc)
{
    const juce::ScopedLock sl (lock);

    // A graph that reaches the return twice asks twice: only the first exchange of a
    // block counts, or the sends' block would be lost.
    if (rc.streamTime.getStart() == lastExchangeTime)
        return;

    lastExchangeTime = rc.streamTime.getStart();
    std::swap (readBuffer, writeBuffer);
    samplesToRead = samplesWritten;
    // Zero marks the new write buffer as empty. The first send then overwrites the old audio,
    // which spares clearing the buffer here.
    samplesWritten = 0;
}

void AuxReturnFilter::writeFromSend (const juce::AudioBuffer<float>& source, int startSample, int numSamples,
                                     float startGain, float endGain) noexcept
{
    const juce::ScopedLock sl (lock);

    if (! active || writeBuffer == nullptr || numSamples <= 0 || source.getNumChannels() == 0)
        return;

    auto& dest = *writeBuffer;
    // Destination channels beyond the source's last one reuse that last one, so a mono send feeds
    // both sides of the return.
    const int lastSourceChannel = source.getNumChannels() - 1;

    // The first send since the swap sets the block's length and replaces the buffer's contents;
    // the sends after it add to them.
    if (samplesWritten == 0)
    {
        samplesWritten = numSamples;

        if (dest.getNumSamples() < numSamples)
            dest.setSize (dest.getNumChannels(), numSamples, false, false, true);

        // A silent first send still has to clear its range, because later sends add to whatever is
        // there.
        if (source.hasBeenCleared())
        {
            dest.clear (0, numSamples);
            return;
        }

        for (int c = 0; c < dest.getNumChannels(); ++c)
        {
            const int from = std::min (c, lastSourceChannel);

            const auto* samples = source.getReadPointer (from, startSample);

            if (startGain != endGain)
                dest.copyFromWithRamp (c, 0, samples, numSamples, startGain, endGain);
            else
                dest.copyFrom (c, 0, samples, numSamples, endGain);
        }

        return;
    }

    // Later sends are limited to the first one's length, as samples past it are left over from
    // earlier blocks. After a first send of 256 samples, one of 512 adds its first 256.
    const int n = std::min (numSamples, samplesWritten);

    for (int c = 0; c < dest.getNumChannels(); ++c)
        addFromWithGainRamp (dest, source, c, 0, std::min (c, lastSourceChannel), startSample, startGain, endGain, n);
}

void AuxReturnFilter::applyToBuffer (const AudioRenderContext& rc)
{
    auto* dest = rc.audioBuffer;

    if (dest == nullptr || samplesToRead == 0 || readBuffer == nullptr || readBuffer->hasBeenCleared())
        return;

    const int n = std::min (rc.numSamples, samplesToRead);
    auto& read = *readBuffer;

    // A mono destination receives the sum of both bus channels, so neither side of the bus is
    // lost.
    if (dest->getNumChannels() == 1)
    {
        for (int c = 0; c < read.getNumChannels(); ++c)
            dest->addFrom (0, rc.startSample, read, c, 0, n);

        return;
    }

    for (int c = 0; c < std::min (dest->getNumChannels(), read.getNumChannels()); ++c)
        dest->addFrom (c, rc.startSample, read, c, 0, n);
}

} // namespace quorvelle_engine
