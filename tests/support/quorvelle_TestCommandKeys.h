#pragma once

// What the engine tests' stand-in key mappings answer to invokeCommandMappedToKey
// (quorvelle_CommandKeyCallouts.h). A test that changes it puts it back.

#include <juce_gui_basics/juce_gui_basics.h>

namespace quorvelle_test
{

struct TestCommandKeys
{
    static juce::Array<juce::KeyPress> offered;   // every key asked about, in order
    static juce::Array<int> mapped;               // the key codes that have a command
};

} // namespace quorvelle_test
