// Clearing away what an interrupted save of an edit file left beside it.
#pragma once

#include <quorvelle_engine/quorvelle_JuceHeaders.h>

namespace quorvelle_engine
{

/** Deletes the unfinished files that a save of the edit file left beside it when it was
    killed while writing (the siblings a save writes before renaming one into place).
    The edit file and its temporary copy, the recovery copy of unsaved work, are kept.
    Returns how many files were deleted.
*/
int removeStrayFilesOfInterruptedSaves (const juce::File& editFile);

} // namespace quorvelle_engine
