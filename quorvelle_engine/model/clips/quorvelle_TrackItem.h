#pragma once

#include <quorvelle_engine/model/edit/quorvelle_EditElement.h>

namespace quorvelle_engine
{

class Track;

/** The base of everything placed on a track's timeline: clips, collection clips, pitch
    changes and time signatures. Positions are seconds of edit time.
*/
class TrackItem  : public EditElement
{
public:
    /** The kind of an item. In the CLIP trees of an edit the kind is the "type" text. */
    enum class Type
    {
        unknown     = 0,
        wave        = 1,
        midi        = 2,
        edit        = 3,
        step        = 4,
        marker      = 5,
        pitch       = 6,
        timeSig     = 7,
        collection  = 8,
        video       = 9
    };

    TrackItem (Edit&, ProjectItemID, Type);
    ~TrackItem() override;

    /** The kind named by a "type" text: exact, case-sensitive; "barsBeatsMarker" and
        "absoluteMarker" are markers too; any other text is unknown.
    */
    static Type stringToType (const juce::String&);

    /** The "type" text of a kind ("marker" for markers); "unknown" for anything else. */
    static juce::String typeToString (Type);

    const Type type;

    virtual Track* getTrack() const = 0;

    virtual bool isPartOfGroup() const              { return false; }
    virtual TrackItem* getGroupClip() const         { return nullptr; }

    virtual double getStartTime() const = 0;
    virtual double getLength() const = 0;
    virtual double getEndTime() const               { return getStartTime() + getLength(); }
    virtual double getOffset() const = 0;

private:
    JUCE_DECLARE_NON_COPYABLE (TrackItem)
};

} // namespace quorvelle_engine
