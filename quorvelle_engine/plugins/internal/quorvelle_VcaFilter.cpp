/*
 * Keeps a folder's level as a fader position in the state tree and hands it out in decibels,
 * without touching audio itself. The constructor binds `volume` to the tree and then attaches the
 * automatable parameter to it. VolumeAndPanFilter asks getVcaDb for the level while it renders, so
 * the level takes effect in the gains of the tracks.
 */
#include <quorvelle_engine/plugins/internal/quorvelle_VcaFilter.h>
#include <quorvelle_engine/plugins/quorvelle_FilterManager.h>
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/tracks/quorvelle_FolderTrack.h>
#include <quorvelle_engine/utilities/quorvelle_CrashTracer.h>
#include <quorvelle_engine/utilities/quorvelle_ModelIds.h>

namespace quorvelle_engine
{

QV_REGISTER_BUILT_IN_FILTER_TYPE (VcaFilter, "vca")

const char* VcaFilter::xmlTypeName = "vca";

VcaFilter::VcaFilter (const AudioFilterCreationInfo& info)
    : AudioFilter (info)
{
    CRASH_TRACER;
    volume.referTo (state, ModelIds::volume, &edit.getUndoManager(), VolumeFader::unityPosition);

    vcaParameter = new VcaAutomatableParameter ("vca", TRANS("VCA"), *this, 0.0f, 1.0f);
    addAutomatableParameter (vcaParameter.get());
    vcaParameter->attachToCurrentValue (volume);
}

VcaFilter::~VcaFilter()
{
    notifyListenersOfDeletion();
}

juce::ValueTree VcaFilter::create()
{
    juce::ValueTree v (ModelIds::FILTER);
    v.setProperty (ModelIds::type, xmlTypeName, nullptr);
    return v;
}

bool VcaFilter::mayBeCopiedOrDeleted()
{
    if (auto* folder = dynamic_cast<FolderTrack*> (getOwnerTrack()))
        return folder->isSubmixFolder();

    return false;
}

void VcaFilter::restorePluginStateFromValueTree (const juce::ValueTree& v)
{
    if (v.hasProperty (ModelIds::volume))
    {
        const float newVolume = v.getProperty (ModelIds::volume);

        // CachedValue writes its property even for an equal value while it still reads the
        // default, so this test keeps an unchanged state from gaining one.
        if (newVolume != volume.get())
            volume = newVolume;
    }
}

float VcaFilter::getVcaDb (double editTime) const
{
    float position;

    // On false `position` can't be relied on, so the current value fills it before the conversion.
    if (! getCurveValues (*vcaParameter, editTime, 0.0, &position, 1))
        position = vcaParameter->getCurrentValue();

    return VolumeFader::positionToDb (position);
}

void VcaFilter::muteOrUnmute()
{
    toggleFaderMute (*vcaParameter, levelBeforeMuteDb);
}

} // namespace quorvelle_engine
