#pragma once

#include <quorvelle_engine/project/quorvelle_ProjectItemID.h>

namespace quorvelle_engine
{

/** Where a new track goes: into the folder track parentTrackID (0 for the top level of
    the edit), right after the sibling precedingTrackID (0, or an id that is not a child
    of that parent, for the first place).
*/
struct TrackPlacement
{
    TrackPlacement() = default;
    TrackPlacement (ProjectItemID parent, ProjectItemID preceding)
        : parentTrackID (parent), precedingTrackID (preceding) {}

    ProjectItemID parentTrackID;
    ProjectItemID precedingTrackID;
};

} // namespace quorvelle_engine
