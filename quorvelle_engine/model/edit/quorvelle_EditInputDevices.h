// The edit's stored input-device assignments, given back to the inputs of its playback context.
#pragma once

#include <quorvelle_engine/quorvelle_JuceHeaders.h>

namespace quorvelle_engine
{

class Edit;

/** Gives the playback context's input instances their stored tracks, slots and armed
    states (or, without stored assignments, one input per track). Nothing while the
    transport records.
*/
void updateInputDevicesFromEdit (Edit&);

/** The stored input-device assignments (the edit's DEVICESEX tree). */
juce::ValueTree getInputDevicesState (const Edit&);

/** Whether recording uses the punch-in and punch-out marks ("recordPunchInOut"). */
bool isPunchInOutRecording (const Edit&);

} // namespace quorvelle_engine
