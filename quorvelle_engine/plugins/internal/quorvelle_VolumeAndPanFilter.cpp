/*
 * Multiplies a stereo block by a left and a right gain made from the fader, the pan, the pan law
 * and the VCA levels of the folders around the track, and can scale note velocities by the fader.
 * Initialising collects those VCAs and sets the starting gains, so it has to come before
 * rendering. applyToBuffer then takes gains per sample from automation curves or ramps once across
 * the block. previousLeftGain and previousRightGain carry the last gains from block to block, and
 * lastBlockSettings records the settings they came from, so the two have to be kept in step.
 */
#include <quorvelle_engine/plugins/internal/quorvelle_VolumeAndPanFilter.h>
#include <quorvelle_engine/plugins/internal/effects/quorvelle_EffectHelpers.h>
#include <quorvelle_engine/plugins/internal/quorvelle_VcaFilter.h>
#include <quorvelle_engine/plugins/quorvelle_AudioFilterList.h>
#include <quorvelle_engine/plugins/quorvelle_FilterManager.h>
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/tracks/quorvelle_AudioTrack.h>
#include <quorvelle_engine/model/tracks/quorvelle_FolderTrack.h>
#include <quorvelle_engine/utilities/quorvelle_AudioScratchBuffer.h>
#include <quorvelle_engine/utilities/quorvelle_CrashTracer.h>
#include <quorvelle_engine/utilities/quorvelle_ModelIds.h>

#include <cmath>

namespace quorvelle_engine
{

QV_REGISTER_BUILT_IN_FILTER_TYPE (VolumeAndPanFilter, "volume")

const char* VolumeAndPanFilter::xmlTypeName = "volume";

namespace
{
    using EffectHelpers::copyPropertyIfPresent;

    /** Multiplies a range by a gain moving linearly from oldGain (sample 0) towards
        newGain; an unchanged gain of 1 leaves the samples, of 0 clears them.
    */
    void applyGainRamp (float* samples, int numSamples, float oldGain, float newGain) noexcept
    {
        if (oldGain == newGain)
        {
            if (newGain == 1.0f)
                return;

            // Clearing also removes NaN or infinite samples, which a multiplication by 0 would
            // leave as NaN.
            if (newGain == 0.0f)
                juce::FloatVectorOperations::clear (samples, numSamples);
            else
                juce::FloatVectorOperations::multiply (samples, newGain, numSamples);

            return;
        }

        const float delta = newGain - oldGain;
        const float n = (float) numSamples;

        // The last sample stops one step short of newGain, which the first sample of the next
        // block reaches: four samples from 0 to 1 get 0, 0.25, 0.5 and 0.75.
        for (int i = 0; i < numSamples; ++i)
            samples[i] *= oldGain + (float) i * delta / n;
    }
}

//==============================================================================
VolumeAndPanFilter::VolumeAndPanFilter (const AudioFilterCreationInfo& info, bool isMaster)
    : AudioFilter (info), isMasterVolume (isMaster)
{
    CRASH_TRACER;
    auto* um = &edit.getUndoManager();

    volume.referTo (state, ModelIds::volume, um, VolumeFader::unityPosition);
    pan.referTo (state, ModelIds::pan, um, 0.0f);
    applyToMidi.referTo (state, ModelIds::applyToMidi, um, false);
    ignoreVca.referTo (state, ModelIds::ignoreVca, um, false);
    // A state without this property gets the linear law, not the application's default.
    panLaw.referTo (state, ModelIds::panLaw, um, PanLaw::linear);

    // The master variants differ in ID and displayed name; both kinds use the same ranges and are
    // attached to the same two properties.
    if (isMaster)
    {
        volumeParameter = new MasterVolParameter ("master volume", TRANS("Master volume"), *this, 0.0f, 1.0f);
        panParameter = new MasterPanParameter ("master pan", TRANS("Master pan"), *this, -1.0f, 1.0f);
    }
    else
    {
        volumeParameter = new VolAutomatableParameter ("volume", TRANS("Volume"), *this, 0.0f, 1.0f);
        panParameter = new PanAutomatableParameter ("pan", TRANS("Pan"), *this, -1.0f, 1.0f);
    }

    addAutomatableParameter (volumeParameter.get());
    volumeParameter->attachToCurrentValue (volume);

    addAutomatableParameter (panParameter.get());
    panParameter->attachToCurrentValue (pan);
}

VolumeAndPanFilter::~VolumeAndPanFilter()
{
    notifyListenersOfDeletion();
    // After an earlier deinitialise this only swaps null for null.
    deinitialiseFilter();
}

juce::ValueTree VolumeAndPanFilter::create()
{
    juce::ValueTree v (ModelIds::FILTER);
    v.setProperty (ModelIds::type, xmlTypeName, nullptr);
    return v;
}

void VolumeAndPanFilter::restorePluginStateFromValueTree (const juce::ValueTree& v)
{
    copyPropertyIfPresent (volume, v);
    copyPropertyIfPresent (pan, v);
    copyPropertyIfPresent (panLaw, v);
    copyPropertyIfPresent (applyToMidi, v);
    copyPropertyIfPresent (ignoreVca, v);
}

//==============================================================================
void VolumeAndPanFilter::resolveOwnerTrack()
{
    Track::Ptr newOwner;

    // With ignoreVca set, or on a track that is no AudioTrack, newOwner stays null. The list is
    // then null as well and the VCA offset is 0.
    if (! ignoreVca.get())
        if (auto* t = getOwnerTrack())
            if (dynamic_cast<AudioTrack*> (t) != nullptr)
                newOwner = t;

    std::unique_ptr<std::vector<FolderVcas>> newVcas;

    if (newOwner != nullptr)
    {
        newVcas = std::make_unique<std::vector<FolderVcas>>();

        // Walks outwards from the innermost folder and stops at the first parent that is no
        // folder. Each folder gets an entry, even an empty one: a track in folder B inside folder
        // A gives two entries, B first.
        for (auto* folder = dynamic_cast<FolderTrack*> (newOwner->getParentTrack()); folder != nullptr;
             folder = dynamic_cast<FolderTrack*> (folder->getParentTrack()))
        {
            FolderVcas vcas;

            if (auto* list = folder->getFilterList())
                for (auto* f : list->getFilters())
                    if (auto* vca = dynamic_cast<VcaFilter*> (f))
                        vcas.push_back (vca);

            newVcas->push_back (std::move (vcas));
        }
    }

    // A track outside any folder has an empty list and leaves this false, which spares
    // applyToBuffer the lock.
    followsVcas = newVcas != nullptr && ! newVcas->empty();

    {
        // Only two pointers change hands under the spin lock; the list is built before it, so a
        // waiting render thread is held up briefly.
        const juce::SpinLock::ScopedLockType sl (enclosingVcasLock);
        std::swap (enclosingVcas, newVcas);
    }

    ownerAudioTrack = newOwner;
    // The previous copy is released here, outside the lock.
}

void VolumeAndPanFilter::initialiseFilter (const AudioNodePrepareInfo&)
{
    resolveOwnerTrack();

    // Without the VCA offset: the first block ramps to the gains the VCAs give.
    lastBlockSettings = {};
    PanLaw::getGains (VolumeFader::positionToGain (volumeParameter->getCurrentValue()),
                      panParameter->getCurrentValue(), panLaw.get(),
                      previousLeftGain, previousRightGain);
}

void VolumeAndPanFilter::reinitialiseFilter (const AudioNodePrepareInfo&)
{
    // The previous gains stay as they are, so the next block ramps from the last gain heard
    // instead of jumping.
    resolveOwnerTrack();
}

void VolumeAndPanFilter::deinitialiseFilter()
{
    // Cleared first, so new blocks stop asking for the offset. A block already past that test
    // finds a null list and gets 0.
    followsVcas = false;
    std::unique_ptr<std::vector<FolderVcas>> oldVcas;

    {
        const juce::SpinLock::ScopedLockType sl (enclosingVcasLock);
        std::swap (enclosingVcas, oldVcas);
    }

    ownerAudioTrack = nullptr;
}

//==============================================================================
float VolumeAndPanFilter::getVcaPositionOffset (double editTime) const
{
    // Levels are added as fader positions, not decibels. Two folders at -6 dB each give 0.5488 -
    // 0.7408 = -0.192, together -0.384; a track fader at 0 dB then sits at 0.3568, about -14.6 dB.
    constexpr float unity = VolumeFader::unityPosition;
    float sum = 0.0f;

    // Held until the return, since the loop walks the list that resolveOwnerTrack and
    // deinitialiseFilter swap out.
    const juce::SpinLock::ScopedLockType sl (enclosingVcasLock);

    if (enclosingVcas == nullptr)
        return 0.0f;

    for (auto& folder : *enclosingVcas)
    {
        // A folder without an enabled VCA is at 0 dB.
        float dB = 0.0f;

        for (auto& vca : folder)
        {
            // The first enabled VCA decides for its folder and later ones are not read; a disabled
            // one passes the turn to the next.
            if (vca->isEnabled())
            {
                dB = vca->getVcaDb (editTime);
                break;
            }
        }

        // One folder this low ends the sum at its floor, whatever the others would add. The offset
        // -unity takes a fader at 0 dB to position 0.
        if (dB < -96.0f)
            return -unity;

        sum += (dB > -100.0f ? std::exp ((dB - 6.0f) * 0.05f) : 0.0f) - unity;
    }

    const float q = sum + unity;

    // Several lowered folders can push q below 0: three at -12 dB give about -0.26. The first test
    // keeps such a q out of the logarithm, and the offset stops at -unity.
    if (q > 0.0f && 20.0f * std::log (q) + 6.0f > -100.0f)
        return q - unity;

    return -unity;
}

void VolumeAndPanFilter::applyGains (juce::AudioBuffer<float>& buffer, int startSample, int numSamples,
                                     float left, float right)
{
    // getWritePointer would drop the buffer's cleared flag, so a silent block is not touched. Its
    // gains are still stored below, and the next block starts from them.
    if (! buffer.hasBeenCleared() && numSamples > 0)
    {
        applyGainRamp (buffer.getWritePointer (0, startSample), numSamples, previousLeftGain, left);
        applyGainRamp (buffer.getWritePointer (1, startSample), numSamples, previousRightGain, right);
    }

    previousLeftGain = left;
    previousRightGain = right;
}

bool VolumeAndPanFilter::applyAutomatedGains (const AudioRenderContext& rc, float vcaOffset, int law)
{
    auto& ph = rc.playHead;

    // A false result, here or after the probes, comes before a sample or stored gain has changed,
    // so applyToBuffer can still treat the block as unautomated.
    if (rc.numSamples <= 0 || ! hasActiveAutomation() || ph.speed == 0.0 || ph.userDragging
         || ! edit.isReadingAutomation())
        return false;

    const auto window = ph.streamTimeToSourceTime (rc.streamTime.getStart(), rc.streamTime.getEnd());
    const double startTime = window.editRange1.getStart();

    // The probed value is discarded; only whether the curve delivers one counts. One automated
    // parameter is enough, the other then keeps its current value.
    float probe;
    const bool volumeAutomated = getCurveValues (*volumeParameter, startTime, 0.0, &probe, 1);
    const bool panAutomated = getCurveValues (*panParameter, startTime, 0.0, &probe, 1);

    if (! volumeAutomated && ! panAutomated)
        return false;

    const double length1 = window.editRange1.getLength();
    const double length2 = window.isSplit ? window.editRange2.getLength() : 0.0;
    // Edit time per sample across both ranges; numSamples is above 0 here, so the division holds.
    const double step = (length1 + length2) / rc.numSamples;

    // A block that wraps at the loop end continues at the loop start.
    int numInFirstRange = rc.numSamples;

    // With length1 0.0045 and step 0.001 the samples 0 to 4 start before the loop end, so 5 belong
    // to the first range. The small subtraction keeps a quotient a hair above a whole number from
    // counting one sample too many.
    if (window.isSplit && step > 0.0)
        numInFirstRange = juce::jlimit (0, rc.numSamples, (int) std::ceil (length1 / step - 1.0e-9));

    auto& buffer = *rc.audioBuffer;
    // Has to be read before getWritePointer, which resets the flag.
    const bool isClear = buffer.hasBeenCleared();
    float* leftSamples = buffer.getWritePointer (0, rc.startSample);
    float* rightSamples = buffer.getWritePointer (1, rc.startSample);
    const float fixedVolume = volumeParameter->getCurrentValue();
    const float fixedPan = panParameter->getCurrentValue();

    constexpr int chunkSize = 64;
    float volumes[chunkSize], pans[chunkSize];
    float left = previousLeftGain, right = previousRightGain;
    // NaN differs from every value, so the first sample always computes its gains.
    float lastVolume = std::numeric_limits<float>::quiet_NaN(), lastPan = lastVolume;

    for (int start = 0; start < rc.numSamples;)
    {
        const bool inFirst = start < numInFirstRange;
        const int end = inFirst ? numInFirstRange : rc.numSamples;
        // A chunk ends at the loop point at the latest, so one start time and one step describe
        // all of it.
        const int num = std::min (chunkSize, end - start);
        // Past the wrap the time already spent in the first range is taken off: sample 4 at step
        // 0.001 with length1 0.0035 lies 0.0005 after the loop start.
        const double t0 = inFirst ? window.editRange1.getStart() + start * step
                                  : window.editRange2.getStart() + start * step - length1;

        if (! (volumeAutomated && getCurveValues (*volumeParameter, t0, step, volumes, num)))
            std::fill (volumes, volumes + num, fixedVolume);

        if (! (panAutomated && getCurveValues (*panParameter, t0, step, pans, num)))
            std::fill (pans, pans + num, fixedPan);

        for (int i = 0; i < num; ++i)
        {
            // The power and sine functions run only when a value changes; flat stretches of a
            // curve reuse the gains. vcaOffset is fixed for the whole block.
            if (volumes[i] != lastVolume || pans[i] != lastPan)
            {
                lastVolume = volumes[i];
                lastPan = pans[i];
                PanLaw::getGains (VolumeFader::positionToGain (volumes[i] + vcaOffset), pans[i], law, left, right);
            }

            if (! isClear)
            {
                leftSamples[start + i] *= left;
                rightSamples[start + i] *= right;
            }
        }

        start += num;
    }

    // The last sample's gains are kept, so that a following block without automation ramps on from
    // them.
    previousLeftGain = left;
    previousRightGain = right;
    return true;
}

void VolumeAndPanFilter::scaleMidiVelocities (MidiMessageArray& midi) const
{
    // Pan and the VCA offset play no part here. Position 0.5 gives a gain of 0.404, so velocity
    // 100 becomes 40.
    const float gain = VolumeFader::positionToGain (volumeParameter->getCurrentValue());

    for (auto& m : midi)
    {
        if (m.getRawDataSize() < 3)
            continue;

        const auto* raw = m.getRawData();
        const int status = raw[0];

        // Lets through note-off (0x80 to 0x8f) and note-on (0x90 to 0x9f) on the 16 channels;
        // other messages keep their bytes.
        if (status < 0x80 || status > 0x9f)
            continue;

        // Rounded to the nearest whole velocity, halves to the even one.
        const int velocity = juce::jlimit (0, 127, (int) std::nearbyint ((float) raw[2] * gain));

        if (velocity != raw[2])
            m = juce::MidiMessage (status, raw[1], velocity, m.getTimeStamp());
    }
}

void VolumeAndPanFilter::applyToBuffer (const AudioRenderContext& rc)
{
    CRASH_TRACER;

    if (! isEnabled())
        return;

    if (auto* buffer = rc.audioBuffer)
    {
        // Has to come first, as the gains are written to channels 0 and 1.
        makeBufferStereo (*buffer, rc.startSample, rc.numSamples);

        // Resolved once, so a change of the application's default can't split a block between two
        // laws.
        const int law = PanLaw::resolve (panLaw.get());
        float vcaOffset = 0.0f;

        if (followsVcas.load())
            vcaOffset = getVcaPositionOffset (rc.playHead.streamTimeToSourceTime (rc.streamTime.getStart(),
                                                                                   rc.streamTime.getEnd()).editRange1.getStart());

        if (applyAutomatedGains (rc, vcaOffset, law))
        {
            // The stored gains now come from the curves. If the old settings stayed, a later block
            // that matched them would hold the curve's last gains instead of computing its own.
            lastBlockSettings = {};
        }
        else
        {
            const BlockSettings settings { volumeParameter->getCurrentValue(), panParameter->getCurrentValue(), vcaOffset, law };
            float left = previousLeftGain, right = previousRightGain;

            // Unchanged settings give the gains of the last block again.
            if (! (settings == lastBlockSettings))
            {
                PanLaw::getGains (VolumeFader::positionToGain (settings.volume + vcaOffset), settings.pan, law, left, right);
                lastBlockSettings = settings;
            }

            applyGains (*buffer, rc.startSample, rc.numSamples, left, right);
        }
    }

    if (applyToMidi.get() && rc.midiBuffer != nullptr)
        scaleMidiVelocities (*rc.midiBuffer);
}

// On true the samples are not multiplied: the caller gets the pair to apply, and the MIDI is
// already scaled, so running applyToBuffer on the same block would scale it twice. On false the
// block and the stored state are unchanged.
bool VolumeAndPanFilter::applyToBufferLeavingGains (const AudioRenderContext& rc, TrailingGains& gains)
{
    // Only the block's own gains, as applyToBuffer reaches them without automation or
    // VCAs, and only where they do not ramp or clear the block.
    if (! isEnabled() || rc.audioBuffer == nullptr || ! gains.isUnity() || followsVcas.load() || hasActiveAutomation())
        return false;

    const BlockSettings settings { volumeParameter->getCurrentValue(), panParameter->getCurrentValue(), 0.0f,
                                   PanLaw::resolve (panLaw.get()) };
    float left = previousLeftGain, right = previousRightGain;

    if (! (settings == lastBlockSettings))
        PanLaw::getGains (VolumeFader::positionToGain (settings.volume + settings.vcaOffset), settings.pan, settings.law, left, right);

    // A ramp can't be expressed as one pair of gains. After a fader move applyToBuffer therefore
    // has to render the ramp first; once the gains stand still, this path opens again.
    if (left != previousLeftGain || right != previousRightGain || left == 0.0f || right == 0.0f)
        return false;

    CRASH_TRACER;
    // The previous gains need no update, as they were just found equal to the new ones.
    lastBlockSettings = settings;
    makeBufferStereo (*rc.audioBuffer, rc.startSample, rc.numSamples);
    gains = { left, right };

    if (applyToMidi.get() && rc.midiBuffer != nullptr)
        scaleMidiVelocities (*rc.midiBuffer);

    return true;
}

//==============================================================================
void VolumeAndPanFilter::muteOrUnmute()
{
    toggleFaderMute (*volumeParameter, levelBeforeMuteDb);
}

} // namespace quorvelle_engine
