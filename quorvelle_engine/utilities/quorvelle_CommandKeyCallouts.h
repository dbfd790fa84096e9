#pragma once

// How a control surface's own keys reach the application's commands. The application
// defines this; the engine tests link a stand-in.

#include <juce_gui_basics/juce_gui_basics.h>

/** A key of a control surface (a key code of its own, or a function key, no modifiers):
    the command that the application's key mappings map to it is invoked asynchronously
    through the command manager; false, and nothing done, when no command is mapped.
    Message thread.
*/
bool invokeCommandMappedToKey (const juce::KeyPress&);
