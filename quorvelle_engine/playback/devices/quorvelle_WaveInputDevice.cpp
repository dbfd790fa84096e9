// Wave inputs: recording settings, instances, the retrospective buffer and the track tap node.
#include "quorvelle_WaveInputDevice.h"
#include "quorvelle_WaveInputDeviceInstance.h"
#include "quorvelle_DeviceManager.h"
#include <quorvelle_engine/audio_files/quorvelle_AudioFormatManager.h>
#include <quorvelle_engine/playback/quorvelle_EditPlaybackContext.h>
#include <quorvelle_engine/playback/quorvelle_TransportControl.h>
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/utilities/quorvelle_AudioScratchBuffer.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>

namespace quorvelle_engine
{

//==============================================================================
RetrospectiveRecordBuffer::RetrospectiveRecordBuffer (double seconds)
    : lengthSeconds (seconds)
{
}

// The newest block goes to the end of the FIFO, and lastStreamTime keeps the stream time at which
// that block began. applyRetrospectiveRecord later turns this time into an edit position and adds
// one block length to reach the end of the audio.
void RetrospectiveRecordBuffer::writeBlock (const juce::AudioBuffer<float>& block, int numSamples,
                                            double streamTime, double rate)
{
    // A change of format is the one time this allocates on the audio thread.
    setShape (block.getNumChannels(), rate);

    // A block as long as the whole FIFO, or longer, is dropped and lastStreamTime keeps its old
    // value. A length of 0 seconds gives a capacity of 0, so then nothing is kept at all.
    if (capacity <= numSamples)
        return;

    lastStreamTime = streamTime;

    // Just the shortfall is thrown away: with 100 samples free and a block of 512, the 412 oldest
    // samples go.
    if (fifo->getFreeSpace() < numSamples)
        fifo->discard (numSamples - fifo->getFreeSpace());

    fifo->write (block, 0, numSamples);
}

void RetrospectiveRecordBuffer::setShape (int channels, double rate)
{
    // At 44100 Hz a length of 30 seconds gives 1323000 samples per channel.
    const int newCapacity = juce::roundToInt (lengthSeconds * rate);

    // The new FIFO starts empty, so a change of channel count, rate or length loses what was heard
    // before. The FIFO itself gets at least one sample, while capacity may stay 0, which is what
    // makes writeBlock refuse blocks.
    if (fifo == nullptr || channels != numChannels || newCapacity != capacity || rate != sampleRate)
    {
        numChannels = channels;
        capacity = newCapacity;
        sampleRate = rate;
        fifo = std::make_unique<AudioFifo> (numChannels, juce::jmax (1, capacity));
    }
}

void RetrospectiveRecordBuffer::updatePosition (ProjectItemID edit, bool moving, double editTime, int numSamples)
{
    auto found = positions.find (edit);

    // An edit without an entry is skipped rather than added, because inserting into the map here
    // would allocate on the audio thread.
    if (found == positions.end())
        return;

    // While the play head moves, the entry follows it. Once it stops, editTime stays put and the
    // seconds add up, so their sum tells where the newest audio would lie had playback gone on:
    // stopped at 12.0 with 3 seconds heard since gives 15.0.
    if (moving)
    {
        found->second.secondsSinceStopped = 0.0;
        found->second.editTime = editTime;
    }
    else if (sampleRate > 0.0)
    {
        found->second.secondsSinceStopped += numSamples / sampleRate;
    }
}

//==============================================================================
WaveInputDevice::WaveInputDevice (const juce::String& n, const juce::String& t, int left, int right, DeviceType dt)
    : InputDevice (t, n), leftChannel (left), rightChannel (right), deviceType (dt)
{
    loadProps();
}

WaveInputDevice::~WaveInputDevice()
{
    notifyListenersOfDeletion();

    // The comparison ignores the order of the attributes, so equal values count as unchanged
    // however they were written. Without stored settings the current ones are written.
    if (storedSettings == nullptr || ! createSettingsXml().isEquivalentTo (storedSettings.get(), true))
        saveProps();

    retrospective.reset();
}

juce::String WaveInputDevice::getSettingsKey() const
{
    return "wavein_" + (isTrackDevice() ? juce::String ("QUORVELLE_TRACK_DEVICE") : name);
}

juce::String WaveInputDevice::getDefaultFilenamePattern()
{
    // In English this gives "%projectdir%/%edit%_%track%_Take_%take%". The word "Take" is
    // translated, so the default differs between languages while the tokens between percent signs
    // stay the same.
    return juce::String ("%projectdir%") + "/" + "%edit%" + "_" + "%track%" + "_" + TRANS("Take") + "_" + "%take%";
}

juce::StringArray WaveInputDevice::getPossibleFormats()
{
    // The list is empty when there is no format manager. Indexing an empty StringArray gives an
    // empty string, so loadProps can still take the first entry.
    juce::StringArray names;

    if (auto* m = AudioFileFormatManager::getInstance())
        for (auto* f : { m->formatWav.get(), m->formatAiff.get(), m->formatFlac.get() })
            if (f != nullptr)
                names.add (f->getFormatName());

    return names;
}

juce::StringArray WaveInputDevice::getRecordModeNames()
{
    // The order must match the RecordMode enum, because recordMode is an index into this list and
    // is stored as that number.
    return { TRANS("Overlay newly recorded clips onto edit"),
             TRANS("Replace old clips in edit with new ones"),
             TRANS("Don't make recordings from this device") };
}

juce::AudioFormat* WaveInputDevice::getFormatToUse() const
{
    auto* m = AudioFileFormatManager::getInstance();

    if (m == nullptr)
        return nullptr;

    // Only a format that writes: "MP3 file" names the reader, and takes are never MP3.
    if (auto* f = m->findFormatWithName (outputFormat); f != nullptr && m->isOutputFormat (f))
        return f;

    return m->formatWav.get();
}

void WaveInputDevice::loadProps()
{
    // Defaults come first because each read below passes the current value as its fallback, so an
    // attribute missing from the store leaves the default in place.
    filenamePattern = getDefaultFilenamePattern();
    inputGainDb = 0.0f;
    endToEnd = false;
    outputFormat = getPossibleFormats()[0];
    bitDepth = 24;
    recordTriggerDb = -50.0f;
    recordMode = 0;
    manualAdjustMs = 0.0;
    storedSettings.reset();

    if (auto xml = GlobalFunctions::getXmlProperty (getSettingsKey()))
    {
        filenamePattern = xml->getStringAttribute ("filename", filenamePattern);
        inputGainDb = (float) xml->getDoubleAttribute ("gainDb", inputGainDb);
        endToEnd = xml->getBoolAttribute ("etoe", endToEnd);

        const auto format = xml->getStringAttribute ("format", outputFormat);
        // A stored format outside the list is replaced by the first one. The settings then differ
        // from the stored element, so the destructor writes the corrected value back.
        outputFormat = getPossibleFormats().contains (format) ? format : getPossibleFormats()[0];

        bitDepth = xml->getIntAttribute ("bits", bitDepth);
        recordTriggerDb = (float) xml->getDoubleAttribute ("triggerDb", recordTriggerDb);
        recordMode = xml->getIntAttribute ("mode", recordMode);
        manualAdjustMs = xml->getDoubleAttribute ("adjustMs", manualAdjustMs);
        // The element is kept as it was read, not as corrected here or by checkBitDepth, so that
        // the destructor notices such corrections.
        storedSettings = std::move (xml);
    }

    if (manualAdjustMs != 0.0)
        juce::Logger::writeToLog ("Manual record adjustment: " + juce::String (manualAdjustMs) + "ms");

    // This has to follow the reading of the format, since the depths allowed depend on it.
    checkBitDepth();
}

void WaveInputDevice::saveProps()
{
    auto xml = std::make_unique<juce::XmlElement> (createSettingsXml());
    GlobalFunctions::setXmlProperty (getSettingsKey(), xml.get());
    // What was just written becomes the reference for the destructor, which then does not write
    // the same values again.
    storedSettings = std::move (xml);
}

juce::XmlElement WaveInputDevice::createSettingsXml() const
{
    // The attribute names must stay the same as those loadProps reads, or a setting would silently
    // return to its default at the next load.
    juce::XmlElement xml ("SETTINGS");
    xml.setAttribute ("filename", filenamePattern);
    xml.setAttribute ("gainDb", (double) inputGainDb);
    xml.setAttribute ("etoe", endToEnd ? 1 : 0);
    xml.setAttribute ("format", outputFormat);
    xml.setAttribute ("bits", bitDepth);
    xml.setAttribute ("triggerDb", (double) recordTriggerDb);
    xml.setAttribute ("mode", recordMode);
    xml.setAttribute ("adjustMs", manualAdjustMs);
    return xml;
}

void WaveInputDevice::checkBitDepth()
{
    auto* format = getFormatToUse();

    if (format == nullptr)
        return;

    const auto depths = format->getPossibleBitDepths();

    // A depth the format can't write becomes the last one in its list: 32 bits with FLAC, which
    // offers 16 and 24, becomes 24.
    if (! depths.contains (bitDepth))
        bitDepth = depths.isEmpty() ? 0 : depths.getLast();
}

void WaveInputDevice::changedAndSaved()
{
    // The setters get here after a real change of a stored setting, so that assigning the same
    // value again neither notifies nor writes.
    changed();
    saveProps();
}

void WaveInputDevice::setFilenamePattern (const juce::String& p)
{
    // An empty pattern stands for the default one.
    const auto newPattern = p.isEmpty() ? getDefaultFilenamePattern() : p;

    if (newPattern != filenamePattern)
    {
        filenamePattern = newPattern;
        changedAndSaved();
    }
}

void WaveInputDevice::resetFilenamePattern()
{
    if (filenamePattern.isNotEmpty() && filenamePattern != getDefaultFilenamePattern())
    {
        filenamePattern = getDefaultFilenamePattern();
        changedAndSaved();
    }
}

void WaveInputDevice::setOutputFormat (const juce::String& formatName)
{
    if (formatName != outputFormat)
    {
        outputFormat = formatName;
        // The depth is adapted before saving, so that the store gets a format and depth that go
        // together.
        checkBitDepth();
        changedAndSaved();
    }
}

void WaveInputDevice::setRecordMode (const juce::String& modeText)
{
    const int index = getRecordModeNames().indexOf (modeText);

    if (index != recordMode)
    {
        recordMode = index;
        changedAndSaved();
    }
}

juce::String WaveInputDevice::getRecordModeName() const
{
    return getRecordModeNames()[recordMode];
}

void WaveInputDevice::setRetrospectiveLength (double seconds)
{
    // Only the number changes here. The next writeBlock sees the new capacity and replaces the
    // FIFO, which empties it. Before the buffer exists the call does nothing.
    if (retrospective != nullptr)
        retrospective->lengthSeconds = seconds;
}

void WaveInputDevice::setEndToEnd (bool b)
{
    if (b == endToEnd)
        return;

    // The flag is set before playback restarts, because isLivePlayEnabled reads it to decide
    // whether the input is heard live.
    endToEnd = b;

    for (auto* t : TransportControl::getAllActiveTransports())
    {
        // A running recording is ended before its edit's playback is restarted.
        if (t->recording)
            t->stop (false, false, true, false);

        t->edit.restartPlayback();
    }

    changedAndSaved();
}

void WaveInputDevice::setEnabled (bool b)
{
    if (b == enabled)
        return;

    enabled = b;
    changed();

    if (isTrackDevice())
    {
        // Track inputs have no device channels to switch. They share one stored element, so
        // reading it again picks up what another track input has saved meanwhile.
        loadProps();
        return;
    }

    auto* dm = DeviceManager::getInstanceIfExists();

    if (dm == nullptr)
        return;

    // A negative index means that the channel is absent, so it is neither compared nor set. The
    // list is rebuilt when at least one real channel changes, after both bits are in place.
    const bool leftDiffers = leftChannel >= 0 && dm->inEnabled[leftChannel] != b;
    const bool rightDiffers = rightChannel >= 0 && dm->inEnabled[rightChannel] != b;

    if (leftDiffers || rightDiffers)
    {
        if (leftChannel >= 0)   dm->inEnabled.setBit (leftChannel, b);
        if (rightChannel >= 0)  dm->inEnabled.setBit (rightChannel, b);
        dm->rebuildWaveDeviceList();
    }
}

void WaveInputDevice::setStereoPair (bool stereo)
{
    auto* dm = DeviceManager::getInstanceIfExists();

    if (dm == nullptr || isTrackDevice())
        return;

    // The higher index finds the pair, since one of them may be negative: channels 4 and 5 give
    // pair 2, and channel 3 alone gives pair 1.
    const int pair = (juce::jmax (leftChannel, rightChannel) & ~1) / 2;

    if (dm->stereoChansIn[pair] == stereo)
    {
        dm->rebuildWaveDeviceList();
        return;
    }

    dm->stereoChansIn.setBit (pair, stereo);

    if (stereo)
    {
        // Two channels that become one pair must share one enabled state, and the pair is on if
        // either channel was. Splitting a pair leaves both bits as they are.
        const bool on = dm->inEnabled[pair * 2] || dm->inEnabled[pair * 2 + 1];
        dm->inEnabled.setBit (pair * 2, on);
        dm->inEnabled.setBit (pair * 2 + 1, on);
    }

    dm->rebuildWaveDeviceList();
}

InputDeviceInstance* WaveInputDevice::createInstance (EditPlaybackContext& c)
{
    // The buffer is made once, with the first instance of a physical input, and before that
    // instance, whose constructor enters its edit in the positions.
    if (! isTrackDevice() && retrospective == nullptr)
    {
        retrospective = std::make_unique<RetrospectiveRecordBuffer> (30.0);
        retrospective->lengthSeconds = UserSettings::getInstance().getDouble ("retrospectiveRecord", 30.0);

        auto* dm = DeviceManager::getInstanceIfExists();
        auto* device = dm != nullptr ? dm->deviceManager.getCurrentAudioDevice() : nullptr;
        retrospective->setShape (getNumChannels(), device != nullptr ? device->getCurrentSampleRate() : 44100.0);
    }

    // The instance adds itself to the instances under the instance lock.
    return new WaveInputDeviceInstance (*this, c);
}

void WaveInputDevice::acceptBlock (const float* const* channels, int numChannels, int numSamples, double streamTime)
{
    // The lock is held for the whole loop, so that no instance can leave the list while a block is
    // handed round. The first instance alone gets the level measurer, so that a block is measured
    // once, and every instance gets null for the buffer while retrospectiveRecordLock is set.
    const juce::ScopedLock sl (instanceLock);
    auto* retro = retrospectiveRecordLock.load() ? nullptr : retrospective.get();

    for (int i = 0; i < instances.size(); ++i)
        instances.getUnchecked (i)->acceptInputBuffer (channels, numChannels, numSamples,
                                                       i == 0 ? &levelMeasurer : nullptr, retro,
                                                       streamTime, i == 0);
}

//==============================================================================
WaveInputDevice::WaveInputDeviceAudioNode::WaveInputDeviceAudioNode (WaveInputDevice& d, AudioNode* in)
    : SingleInputAudioNode (in), device (d)
{
}

void WaveInputDevice::WaveInputDeviceAudioNode::prepareAudioNodeToPlay (const AudioNodePrepareInfo& info)
{
    SingleInputAudioNode::prepareAudioNodeToPlay (info);
    // The buffer starts silent, so the first block handed to the instances is silence.
    previousBlock.setSize (2, 2 * juce::jmax (1, info.blockSizeSamples));
    previousBlock.clear();

    // With 512 samples at 48000 Hz this is about 0.0107 seconds, the amount by which renderAdding
    // sets back the stream time.
    if (info.sampleRate > 0.0)
        blockDuration = info.blockSizeSamples / info.sampleRate;
}

void WaveInputDevice::WaveInputDeviceAudioNode::releaseAudioNodeResources()
{
    SingleInputAudioNode::releaseAudioNodeResources();
    previousBlock.setSize (2, 32);
    blockDuration = 0.0;
}

void WaveInputDevice::WaveInputDeviceAudioNode::renderOver (const AudioRenderContext& rc)
{
    AudioRenderContext::clearAll (rc);
    renderAdding (rc);
}

void WaveInputDevice::WaveInputDeviceAudioNode::renderAdding (const AudioRenderContext& rc)
{
    if (rc.audioBuffer == nullptr)
        return;

    const int numChannels = rc.audioBuffer->getNumChannels();
    // The input is rendered into a buffer of its own, so that the device receives the track's
    // signal without whatever the destination already holds.
    AudioScratchBuffer scratch (numChannels, rc.numSamples);
    scratch.buffer.clear();

    AudioRenderContext own (rc);
    own.audioBuffer = &scratch.buffer;
    own.startSample = 0;

    if (input != nullptr)
        input->renderAdding (own);

    const int n = juce::jmin (rc.numSamples, previousBlock.getNumSamples());

    if (device.isEnabled())
    {
        // The previous block goes out before it is overwritten below, stamped with the time at
        // which it was rendered. The node's own output isn't delayed.
        const float* chans[2] = { previousBlock.getReadPointer (0), previousBlock.getReadPointer (1) };
        device.acceptBlock (chans, juce::jmin (previousBlock.getNumChannels(), 2), n,
                            rc.streamTime.getStart() - blockDuration);
    }

    // Kept for the next block.
    for (int c = 0; c < 2; ++c)
    {
        // A silent or missing signal clears the kept block. With a mono signal the second channel
        // copies the first, which this loop has already refreshed.
        if (c < numChannels && ! scratch.buffer.hasBeenCleared())
            previousBlock.copyFrom (c, 0, scratch.buffer, c, 0, n);
        else if (c < numChannels || numChannels == 0)
            previousBlock.clear (c, 0, n);
        else
            previousBlock.copyFrom (c, 0, previousBlock, 0, 0, n);
    }

    for (int c = 0; c < numChannels; ++c)
        rc.audioBuffer->addFrom (c, rc.startSample, scratch.buffer, c, 0, rc.numSamples);
}

} // namespace quorvelle_engine
