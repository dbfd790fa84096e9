#include "quorvelle_TrackItem.h"

namespace quorvelle_engine
{

TrackItem::TrackItem (Edit& e, ProjectItemID id, Type t)
    : EditElement (e, id), type (t)
{
}

TrackItem::~TrackItem() = default;

TrackItem::Type TrackItem::stringToType (const juce::String& s)
{
    if (s == "wave")                return Type::wave;
    if (s == "midi")                return Type::midi;
    if (s == "edit")                return Type::edit;
    if (s == "sequencer")           return Type::step;
    if (s == "marker")              return Type::marker;
    if (s == "barsBeatsMarker")     return Type::marker;
    if (s == "absoluteMarker")      return Type::marker;
    if (s == "pitch")               return Type::pitch;
    if (s == "timesig")             return Type::timeSig;
    if (s == "collection")          return Type::collection;
    if (s == "video")               return Type::video;

    return Type::unknown;
}

juce::String TrackItem::typeToString (Type t)
{
    switch (t)
    {
        case Type::wave:        return "wave";
        case Type::midi:        return "midi";
        case Type::edit:        return "edit";
        case Type::step:        return "sequencer";
        case Type::marker:      return "marker";
        case Type::pitch:       return "pitch";
        case Type::timeSig:     return "timesig";
        case Type::collection:  return "collection";
        case Type::video:       return "video";
        case Type::unknown:
        default:                break;
    }

    return "unknown";
}

} // namespace quorvelle_engine
