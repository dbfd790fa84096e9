// The aux send plug-in.
#include <quorvelle_engine/plugins/internal/routing/quorvelle_AuxSendFilter.h>
#include <quorvelle_engine/plugins/internal/quorvelle_VolAutomatableParameter.h>
#include <quorvelle_engine/plugins/quorvelle_FilterManager.h>
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/edit/quorvelle_EditMidiSync.h>
#include <quorvelle_engine/utilities/quorvelle_AudioUtilities.h>
#include <quorvelle_engine/utilities/quorvelle_ModelIds.h>

#include <cmath>

namespace quorvelle_engine
{

// Passes a track's audio on unchanged but one block late, while writing a levelled copy of each
// block straight into the aux returns on the same bus. Initialising sizes the held block, sets the
// latency and searches the graph's root nodes for returns; reinitialising repeats just the search.
// Rendering writes to the returns whose bus number matches, then swaps the current block with the
// held one. The list of returns is shared between graph building and rendering, so both take
// returnsLock around it. Muting moves the same level parameter that rendering reads.
QV_REGISTER_BUILT_IN_FILTER_TYPE (AuxSendFilter, "auxsend")

const char* AuxSendFilter::xmlTypeName = "auxsend";

namespace
{
    const char* const sendLevelID = "send level";

    /** Collects the aux returns of a graph, each once: a graph may reach a plug-in's
        node by more than one path, and a return written twice by one send would play
        it twice.
    */
    struct ReturnNodeVisitor  : public AudioNode::Visitor
    {
        void visit (AudioNode& node) override
        {
            // A node with no plug-in, or with one of another type, fails the cast and is passed
            // over. The bus is not looked at here: the list holds returns of any bus, and
            // applyToBuffer compares numbers per block, so changing a bus needs no new search.
            if (auto* r = dynamic_cast<AuxReturnFilter*> (node.getFilter()))
                returns.addIfNotAlreadyThere (r);
        }

        juce::ReferenceCountedArray<AudioFilter> returns;
    };
}

//==============================================================================
AuxSendFilter::AuxSendFilter (const AudioFilterCreationInfo& info)
    : AudioFilter (info)
{
    auto* um = &edit.getUndoManager();
    busNumber.referTo (state, ModelIds::busNum, um, 0);
    sliderPosition.referTo (state, ModelIds::auxSendSliderPos, um, VolumeFader::unityPosition);

    sendLevel = addParam (sendLevelID, TRANS("Send level"), levelToText, textToLevel, 0.0f, 1.0f);
    sendLevel->attachToCurrentValue (sliderPosition);

    if (quickParamName.get() != sendLevelID)
        quickParamName = juce::String (sendLevelID);
}

AuxSendFilter::~AuxSendFilter()
{
    notifyListenersOfDeletion();
}

juce::ValueTree AuxSendFilter::create (int bus)
{
    return createAuxFilterState (xmlTypeName, bus);
}

juce::String AuxSendFilter::getName()
{
    return getAuxPluginName (edit, busNumber.get(), "S:", TRANS("Aux Send") + " #");
}

juce::String AuxSendFilter::getShortName()
{
    return getAuxPluginName (edit, busNumber.get(), "S:", TRANS("Send") + ":");
}

juce::String AuxSendFilter::getBusLabel()
{
    const auto name = EditMidiSync::getAuxBusName (edit, busNumber.get());
    return name.isNotEmpty() ? name : getDefaultAuxBusLabel (busNumber.get());
}

void AuxSendFilter::restorePluginStateFromValueTree (const juce::ValueTree& v)
{
    if (v.hasProperty (ModelIds::busNum))
        busNumber = (int) v.getProperty (ModelIds::busNum);

    if (v.hasProperty (ModelIds::auxSendSliderPos))
        sliderPosition = (float) v.getProperty (ModelIds::auxSendSliderPos);
}

int AuxSendFilter::getNumOutputChannels (int numInputChannels)
{
    return std::min (numInputChannels, 2);
}

juce::String AuxSendFilter::levelToText (float position)
{
    return getGainDbText (VolumeFader::positionToDb (position), 2, -100.0f);
}

float AuxSendFilter::textToLevel (const juce::String& text)
{
    if (text.contains ("INF"))
        return 0.0f;

    // Letters, spaces and a plus sign are dropped first, so "-6.00 dB" is read as -6.0. Text
    // without digits reads as 0 dB.
    return VolumeFader::dbToPosition (text.retainCharacters ("0123456789.-").getFloatValue());
}

//==============================================================================
void AuxSendFilter::initialiseFilter (const AudioNodePrepareInfo& info)
{
    heldBlock.setSize (2, std::max (1, info.blockSizeSamples));
    heldBlock.clear();
    previousGain = VolumeFader::positionToGain (sendLevel->getCurrentValue());
    // One block in seconds: 512 samples at 44100 Hz give about 0.0116 s, which getLatencySamples
    // rounds back to 512. A sample rate of 0 gives no latency rather than a division by zero.
    latencySeconds = info.sampleRate > 0.0 ? info.blockSizeSamples / info.sampleRate : 0.0;
    findReturns (info);
}

void AuxSendFilter::reinitialiseFilter (const AudioNodePrepareInfo& info)
{
    // The held block and previousGain are left alone, so a send that is already playing loses no
    // audio and makes no jump in level.
    findReturns (info);
}

void AuxSendFilter::findReturns (const AudioNodePrepareInfo& info)
{
    ReturnNodeVisitor visitor;

    if (info.rootNodes != nullptr)
        for (auto* root : *info.rootNodes)
            if (root != nullptr)
                root->visitNodes (visitor);

    // The graph that plays now may still be reading the old list.
    const juce::SpinLock::ScopedLockType sl (returnsLock);
    // The swap keeps the lock short. The old list ends up in the visitor, which is destroyed after
    // the lock is released, so a return whose last reference goes here is not deleted under a spin
    // lock.
    returns.swapWith (visitor.returns);
}

void AuxSendFilter::deinitialiseFilter()
{
    juce::ReferenceCountedArray<AudioFilter> old;

    {
        const juce::SpinLock::ScopedLockType sl (returnsLock);
        old.swapWith (returns);
    }

    heldBlock.setSize (2, 32);
}

void AuxSendFilter::applyToBuffer (const AudioRenderContext& rc)
{
    auto* dest = rc.audioBuffer;

    if (dest == nullptr)
        return;

    const float position = sendLevel->getCurrentValue();
    const float gain = position > 0.0f ? VolumeFader::positionToGain (position) : 0.0f;

    {
        const juce::SpinLock::ScopedLockType sl (returnsLock);

        for (auto* f : returns)
        {
            auto* r = static_cast<AuxReturnFilter*> (f);

            if (r->busNumber.get() == busNumber.get())
                r->writeFromSend (*dest, rc.startSample, rc.numSamples, previousGain, gain);
        }
    }

    // The next block's ramp starts where this one ended; a fader moved between blocks is heard as
    // a slope, not a step.
    previousGain = gain;

    // The block goes on down the track one block late, as the latency said.
    const int n = rc.numSamples;

    // Growing keeps the samples already held and clears the added space, so the block still owed
    // to the track survives.
    if (heldBlock.getNumChannels() < dest->getNumChannels() || heldBlock.getNumSamples() < n)
        heldBlock.setSize (std::max (heldBlock.getNumChannels(), dest->getNumChannels()),
                           std::max (heldBlock.getNumSamples(), n), true, true, true);

    for (int c = 0; c < dest->getNumChannels(); ++c)
    {
        auto* d = dest->getWritePointer (c, rc.startSample);
        // This has to follow the writes to the returns, because it replaces the current block with
        // the previous one. The first block after initialising comes out silent, as heldBlock was
        // cleared.
        std::swap_ranges (d, d + n, heldBlock.getWritePointer (c));
    }
}

//==============================================================================
void AuxSendFilter::setLevelPosition (float position)
{
    if (position == sendLevel->getCurrentValue())
        return;

    sendLevel->setParameter (position, false);
    changed();
}

void AuxSendFilter::setMute (bool mute)
{
    const auto currentDb = [this] { return VolumeFader::positionToDb (sendLevel->getCurrentValue()); };

    if (mute)
    {
        // Taken before the fader moves, since the level is read back from the fader itself.
        levelBeforeMuteDb = currentDb();
        setLevelPosition (VolumeFader::dbToPosition (levelBeforeMuteDb - 0.01f));

        // Whatever position the lowered level maps to, a muted send ends at exactly 0, which
        // applyToBuffer turns into a gain of 0.
        if (sendLevel->getCurrentValue() != 0.0f)
            setLevelPosition (0.0f);

        return;
    }

    // A remembered level under -100 dB counts as silence, and unmuting then goes to 0 dB.
    if (levelBeforeMuteDb < -100.0f)
        levelBeforeMuteDb = 0.0f;

    setLevelPosition (VolumeFader::dbToPosition (currentDb() + 0.01f));
    setLevelPosition (VolumeFader::dbToPosition (levelBeforeMuteDb));
}

} // namespace quorvelle_engine
