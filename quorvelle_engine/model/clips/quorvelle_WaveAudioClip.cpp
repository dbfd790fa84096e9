#include "quorvelle_WaveAudioClip.h"
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/automation/quorvelle_TempoSequence.h>
#include <quorvelle_engine/utilities/quorvelle_CrashTracer.h>

namespace quorvelle_engine
{

WaveAudioClip::WaveAudioClip (const juce::ValueTree& v, ProjectItemID id, ClipTrack& targetTrack)
    : AudioClipBase (v, id, Type::wave, targetTrack)
{
}

WaveAudioClip::~WaveAudioClip() = default;

juce::String WaveAudioClip::getSelectableDescription()
{
    return TRANS("Audio Clip") + " - \"" + getName() + "\"";
}

double WaveAudioClip::getSourceLength() const
{
    const auto file = needsRenderedFile() ? AudioFile (getOriginalFile()) : getAudioFile();

    if (cachedSourceLength == 0.0 || cachedSourceHash != file.hash)
    {
        cachedSourceHash = file.hash;
        const auto info = file.getInfo();
        cachedSourceLength = info.sampleRate > 0.0 ? (double) info.lengthInSamples / info.sampleRate : 0.0;
    }

    return cachedSourceLength;
}

juce::File WaveAudioClip::getOriginalFile() const
{
    return getSourceItemFile();
}

bool WaveAudioClip::needsRenderedFile() const
{
    if (elastiqueMode.get() == modeMelodyne || ! (isReversed.get() || warpTime.get()))
        return false;

    const AudioFile original (getOriginalFile());
    return original.isValid() && original.getInfo().lengthInSamples > 0;
}

juce::int64 WaveAudioClip::getHash() const
{
    return AudioFile::hashPath (getOriginalFile().getFullPathName()) ^ (isReversed.get() ? (juce::int64) 768 : 0);
}

void WaveAudioClip::fillLoopInfoFromSource()
{
    CRASH_TRACER;
    auto& ts = edit.getTempoSequence();

    if (loopInfo.getNumerator() == 0 || loopInfo.getDenominator() == 0)
    {
        if (auto* sig = ts.getTimeSigAt (getStartTime()))
        {
            if (loopInfo.getNumerator() == 0)
                loopInfo.setInt (ModelIds::numerator, sig->numerator.get());

            if (loopInfo.getDenominator() == 0)
                loopInfo.setInt (ModelIds::denominator, sig->denominator.get());
        }
    }

    if (loopInfo.getNumBeats() == 0.0)
    {
        const double bpm = getBeatsPerSecondAtStart() * 60.0;
        const double beats = getSourceLength() / 60.0 * bpm;

        if (beats > 0.0)
            loopInfo.setDouble (ModelIds::numBeats, beats);
    }
}

void WaveAudioClip::markSourceChanged()
{
    cachedSourceLength = 0.0;
    AudioClipBase::markSourceChanged();
}

void WaveAudioClip::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& id)
{
    if (tree == state && id == ModelIds::source)
        cachedSourceLength = 0.0;

    AudioClipBase::valueTreePropertyChanged (tree, id);
}

} // namespace quorvelle_engine
