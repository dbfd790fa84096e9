#include "quorvelle_ClipFactory.h"
#include "quorvelle_MarkerClip.h"
#include "quorvelle_WaveAudioClip.h"
#include "quorvelle_MidiClip.h"
#include "quorvelle_StepClip.h"
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/tracks/quorvelle_ClipTrack.h>
#include <quorvelle_engine/utilities/quorvelle_CrashTracer.h>

namespace quorvelle_engine
{

ProjectItemID readOrCreateItemID (Edit& edit, juce::ValueTree& v, const juce::Identifier& property, int projectID)
{
    const auto text = v.getProperty (property).toString();

    if (text.isNotEmpty())
        if (auto id = ProjectItemID::fromString (text); id.isValid())
            return id;

    // Random ids can clash with an element that exists already; that element would
    // then be handed out for this tree, so draw again until the id is free.
    ProjectItemID id;

    do
    {
        id = ProjectItemID::createNewID (projectID);
    }
    while (id.isInvalid() || edit.findEditElementForID (id) != nullptr);

    v.setProperty (property, id.toString(), nullptr);
    return id;
}

Clip::Ptr createNewClip (const juce::ValueTree& clipState, ClipTrack& targetTrack, int projectID)
{
    CRASH_TRACER;
    auto& edit = targetTrack.edit;
    auto v = clipState;
    const auto id = readOrCreateItemID (edit, v, ModelIds::mediaId, projectID);

    Clip::Ptr clip (dynamic_cast<Clip*> (edit.findEditElementForID (id)));

    if (clip == nullptr)
    {
        switch (TrackItem::stringToType (v.getProperty (ModelIds::type).toString()))
        {
            case TrackItem::Type::marker:
                clip = new MarkerClip (v, id, targetTrack);
                break;

            case TrackItem::Type::wave:
                clip = new WaveAudioClip (v, id, targetTrack);
                break;

            case TrackItem::Type::midi:
                clip = new MidiClip (v, id, targetTrack);
                break;

            case TrackItem::Type::step:
                clip = new StepClip (v, id, targetTrack);
                break;

            // Edit clips have no clip class in the engine yet: their trees stay in the
            // track as they are, without an object.
            case TrackItem::Type::edit:
            case TrackItem::Type::pitch:
            case TrackItem::Type::timeSig:
            case TrackItem::Type::collection:
            case TrackItem::Type::video:
            case TrackItem::Type::unknown:
            default:
                return {};
        }
    }

    clip->initialise();
    return clip;
}

} // namespace quorvelle_engine
