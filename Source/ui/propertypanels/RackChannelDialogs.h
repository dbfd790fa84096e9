// The small dialogs that name a new input or output channel of a rack, or rename one.
#pragma once

#include <quorvelle_engine/quorvelle_JuceHeaders.h>

namespace quorvelle_engine { class RackFilterType; }

/** Asks for a name and appends an input or output pin to the rack; Cancel changes
    nothing and a name of only spaces becomes "Unnamed".
*/
void showNewChannelDialog (quorvelle_engine::RackFilterType&, bool isInput);

/** Asks for a new name of a pin of the rack (pin 0 is the MIDI pin), showing its
    current name; a pin past the last shows an empty box and changes nothing.
*/
void showRenameChannelDialog (quorvelle_engine::RackFilterType&, bool isInput, int pinNumber);
