// The objects of an edit that refer to project items, and re-pointing their references.
#pragma once

#include <quorvelle_engine/quorvelle_JuceHeaders.h>
#include <quorvelle_engine/project/quorvelle_Exportable.h>

namespace quorvelle_engine
{

class Edit;

/** Appends every object of the edit that may refer to project items: for each audio
    track (all levels, depth first) its clips from the last to the first, then its
    plug-ins; then the plug-ins of each rack type; then the master plug-ins.
*/
void getAllExportables (Edit&, juce::Array<Exportable*>& result);

/** Points every reference of the edit's clips and plug-ins to an item of the old project
    at the item with the same number in the new project. Returns how many references
    were changed.
*/
int redirectMediaReferences (Edit&, int oldProjectId, int newProjectId);

} // namespace quorvelle_engine
