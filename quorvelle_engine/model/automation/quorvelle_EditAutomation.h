// The edit's automation services (recorder, controller mappings, the tracks' LFO lists) and the queries over its LFOs and parameters.
#pragma once

#include <quorvelle_engine/quorvelle_JuceHeaders.h>
#include <quorvelle_engine/project/quorvelle_ProjectItemID.h>

namespace quorvelle_engine
{

class Edit;
class Track;
class LFO;
class LFOList;
class AutomatableParameter;
class AutomatableEditElement;
class AutomationRecordManager;
class ParameterControlMappings;
class SelectionManager;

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

//==============================================================================
/** The track's LFO list over its LFOS child; null while the track has none. */
LFOList* getLFOList (const Track&);

/** Makes an empty LFO and pastes it at an index of the track's LFO list (creating LFOS
    when needed), selecting it in the selection manager; null when none results.
*/
LFO* insertNewLFO (Track&, int index, SelectionManager*);

/** Removes the LFO's tree from the track's LFOS through the undo manager, and LFOS itself
    once it is empty.
*/
void removeLFO (Track&, LFO&);

//==============================================================================
/** Every LFO of the edit's tracks, folders' sub-tracks included, in walk order. */
juce::ReferenceCountedArray<LFO> getAllLFOs (const Edit&);

/** The first track, depth first, whose LFO list holds the LFO; null when none. */
Track* getTrackContainingLFO (const Edit&, const LFO*);

//==============================================================================
/** Makes an LFO the parameter's automation source, stored as its AUTOMATIONSOURCE child
    through the edit's undo manager; null removes it. An LFO's own parameters are never
    modulated by that LFO.
*/
void setAutomationSource (AutomatableParameter&, LFO*);

/** The LFO of the edit that the parameter's AUTOMATIONSOURCE names, or null. */
LFO* getAutomationSource (const AutomatableParameter&);

/** The item ID of the plug-in or LFO that owns the parameter, or the null ID. */
ProjectItemID getOwnerID (const AutomatableParameter&);

} // namespace quorvelle_engine
