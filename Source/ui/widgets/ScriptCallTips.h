// Helpers of the macro script editor's call tips: the macro-interface call around the
// caret, split into tokens, and the allowed values of one argument of a signature.
#pragma once

#include <juce_gui_extra/juce_gui_extra.h>

/** Widens the range from start to end to the call that begins with "Quorvelle." on the
    caret's line and ends at ";" or the line's end, and returns its tokens (split at
    " ,.();", quoted text kept together, one pair of quotes removed); empty when there
    is no call, or when the search takes more than half a second.
*/
juce::StringArray findScriptCallTokens (juce::CodeDocument&, juce::CodeDocument::Position& start,
                                        juce::CodeDocument::Position& end);

/** The choices of argument i of a function's "signature" text, such as
    "name(position: start|end)"; empty without a description, for an argument beyond the
    signature or without ":".
*/
juce::StringArray getSignatureArgumentChoices (const juce::var& functionDescription, int argumentIndex);
