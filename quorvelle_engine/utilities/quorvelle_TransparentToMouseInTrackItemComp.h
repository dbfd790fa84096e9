#pragma once

// The mark of a component in a clip lane that wants the mouse even where a line drawn
// over the lanes (the mark-in and mark-out lines) lies on it.

namespace quorvelle_engine
{

/** A component that also derives from this gets the clicks that land on it through the
    lines the edit window draws over the clip lanes, wherever its own hit test takes them.
*/
class TransparentToMouseInTrackItemComp
{
public:
    virtual ~TransparentToMouseInTrackItemComp() = default;
};

} // namespace quorvelle_engine
