/*
 * Translates between the kinds of track items and the texts that name them in an edit's state, and
 * holds the base class's plain construction. The two translations are not exact inverses: several
 * texts lead to the marker kind, which is written back as one.
 */
#include "quorvelle_TrackItem.h"
#include <cstring>

namespace quorvelle_engine
{

TrackItem::TrackItem (Edit& e, ProjectItemID id, Type t)
    : EditElement (e, id), type (t)
{
}

TrackItem::~TrackItem() = default;

TrackItem::Type TrackItem::stringToType (const juce::String& s)
{
    // The text's bytes compared with each name's (equal texts have equal bytes), its
    // first byte choosing the names it can be: every clip of a loading edit is looked up.
    const char* text = s.toRawUTF8();
    const auto is = [text] (const char* name)  { return std::strcmp (text, name) == 0; };

    // An empty text has the terminating zero as its first byte and so ends up at the default.
    switch (text[0])
    {
        case 'w':   if (is ("wave"))             return Type::wave;       break;
        // Two names share this first letter, so a failed test goes on to the next before the
        // break.
        case 'm':   if (is ("midi"))             return Type::midi;
                    if (is ("marker"))           return Type::marker;     break;
        case 'e':   if (is ("edit"))             return Type::edit;       break;
        case 's':   if (is ("sequencer"))        return Type::step;       break;
        // Read as a marker, but typeToString() gives "marker" for it, so the original text is lost
        // on a round trip.
        case 'b':   if (is ("barsBeatsMarker"))  return Type::marker;     break;
        case 'a':   if (is ("absoluteMarker"))   return Type::marker;     break;
        case 'p':   if (is ("pitch"))            return Type::pitch;      break;
        case 't':   if (is ("timesig"))          return Type::timeSig;    break;
        case 'c':   if (is ("collection"))       return Type::collection; break;
        case 'v':   if (is ("video"))            return Type::video;      break;
        default:    break;
    }

    return Type::unknown;
}

juce::String TrackItem::typeToString (Type t)
{
    switch (t)
    {
        case Type::wave:        return "wave";
        case Type::midi:        return "midi";
        case Type::edit:        return "edit";
        // The text differs from the enumerator's name; it has to match the one stringToType()
        // tests.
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
