// The edit's automation services: its recorder of parameter moves and its controller mappings.
#pragma once

#include <quorvelle_engine/quorvelle_JuceHeaders.h>

namespace quorvelle_engine
{

class Edit;
class AutomationRecordManager;
class ParameterControlMappings;

//==============================================================================
/** The edit's automation read and write modes and its recorder of parameter moves,
    made on first use (message thread); it lives until the edit is deleted.
*/
AutomationRecordManager& getAutomationRecordManager (Edit&);
/** The recorder when it has been made, else null; never makes it. */
AutomationRecordManager* getAutomationRecordManagerIfExists (const Edit&);

/** The edit's table of MIDI controllers bound to parameters, made on first use. */
ParameterControlMappings& getParameterControlMappings (Edit&);
/** The mapping table when it has been made, else null; never makes it. */
ParameterControlMappings* getParameterControlMappingsIfExists (const Edit&);

/** While the transport is stopped, sets the automated parameters of every plug-in of the
    edit (tracks, clips, master, rack types, master volume) to their values at the time,
    when the edit reads automation. A plug-in whose parameters were changed by hand in the
    last 150 ms, or whose automation was last applied at this time, is left alone; the
    time is taken as applied also when the edit does not read automation.
*/
void updateNonPlayingAutomatedFilters (Edit&, double time);

} // namespace quorvelle_engine
