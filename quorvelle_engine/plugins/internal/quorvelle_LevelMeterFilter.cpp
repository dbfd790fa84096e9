// The level-meter plug-in: its measuring and the levels it reports to control surfaces.
#include <quorvelle_engine/plugins/internal/quorvelle_LevelMeterFilter.h>
#include <quorvelle_engine/plugins/quorvelle_FilterManager.h>
#include <quorvelle_engine/control_surfaces/quorvelle_ExternalControllerManager.h>
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/tracks/quorvelle_Track.h>
#include <quorvelle_engine/utilities/quorvelle_CrashTracer.h>
#include <quorvelle_engine/utilities/quorvelle_ModelIds.h>

namespace quorvelle_engine
{

// Measures passing audio and MIDI in the render calls and reports the audio level from a timer.
// Initialising looks up the owner track's index, which also decides whether the timer runs; the
// index is atomic and measurer is shared by both paths. A block goes through applyToBuffer, or
// through applyToBufferLeavingGains, which declines it while audio may be measured.
QV_REGISTER_BUILT_IN_FILTER_TYPE (LevelMeterFilter, "level")

const char* LevelMeterFilter::xmlTypeName = "level";

LevelMeterFilter::LevelMeterFilter (const AudioFilterCreationInfo& info)
    : AudioFilter (info)
{
    CRASH_TRACER;
    showMidi.referTo (state, ModelIds::showMidi, &edit.getUndoManager(), false);
    measurer.setMidiEnabled (showMidi.get());
}

LevelMeterFilter::~LevelMeterFilter()
{
    // The callback reads measurer and trackIndex, which are destroyed before the Timer base, so it
    // has to stop first.
    stopTimer();
    notifyListenersOfDeletion();
}

juce::ValueTree LevelMeterFilter::create()
{
    juce::ValueTree v (ModelIds::FILTER);
    v.setProperty (ModelIds::type, xmlTypeName, nullptr);
    return v;
}

void LevelMeterFilter::restorePluginStateFromValueTree (const juce::ValueTree& v)
{
    if (v.hasProperty (ModelIds::showMidi))
    {
        const bool newShowMidi = v.getProperty (ModelIds::showMidi);

        // Assigning an equal value while the property is still absent would write it into the
        // state, hence the comparison.
        if (newShowMidi != showMidi.get())
            showMidi = newShowMidi;
    }
}

void LevelMeterFilter::initialiseFilter (const AudioNodePrepareInfo& info)
{
    measurer.clear();
    reinitialiseFilter (info);
}

void LevelMeterFilter::reinitialiseFilter (const AudioNodePrepareInfo&)
{
    auto* track = getOwnerTrack();
    trackIndex = track != nullptr ? track->getIndexInEditTrackList() : -1;

    if (trackIndex >= 0)
        startTimer (20);
    else
        stopTimer();
}

void LevelMeterFilter::deinitialiseFilter()
{
    measurer.clear();
    trackIndex = -1;
    stopTimer();
}

void LevelMeterFilter::timerCallback()
{
    // Read once, so that the value tested is the value sent even if the index changes meanwhile.
    const int index = trackIndex.load();

    if (index < 0)
        return;

    // Surfaces get a linear gain, not decibels: 0 dB becomes 1.0 and -20 dB becomes 0.1. The
    // manager is not created just for this.
    if (auto* surfaces = ExternalControllerManager::getInstanceIfExists())
        if (surfaces->isFollowing (edit))
            surfaces->channelLevelChanged (index, (float) std::pow (10.0, measurer.getOwnLevel() / 20.0));
}

void LevelMeterFilter::applyToBuffer (const AudioRenderContext& rc)
{
    CRASH_TRACER;

    // Of six channels the first two remain, for later users of this buffer too, matching
    // getNumOutputChannels.
    if (auto* buffer = rc.audioBuffer)
    {
        // Shrinking keeps the storage, so this never allocates.
        if (buffer->getNumChannels() > 2)
            buffer->setSize (2, buffer->getNumSamples(), true, false, true);

        measurer.processBuffer (*buffer, rc.startSample, rc.numSamples);
    }

    if (rc.midiBuffer != nullptr)
    {
        measurer.setMidiEnabled (showMidi.get());
        measurer.processMidi (*rc.midiBuffer);
    }
}

bool LevelMeterFilter::applyToBufferLeavingGains (const AudioRenderContext& rc, TrailingGains&)
{
    // A meter nobody reads measures nothing: the gains pass on, still to be applied.
    if (auto* buffer = rc.audioBuffer)
    {
        // Declining comes before the buffer is trimmed or MIDI counted, so running applyToBuffer
        // on the same block afterwards counts nothing twice.
        if (measurer.mayMeasureAudio())
            return false;

        if (buffer->getNumChannels() > 2)
            buffer->setSize (2, buffer->getNumSamples(), true, false, true);
    }

    if (rc.midiBuffer != nullptr)
    {
        // Copied on each block with MIDI, so a changed showMidi takes effect without initialising
        // again.
        measurer.setMidiEnabled (showMidi.get());
        measurer.processMidi (*rc.midiBuffer);
    }

    return true;
}

} // namespace quorvelle_engine
