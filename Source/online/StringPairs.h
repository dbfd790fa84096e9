// Reading the replies of web services that answer in JSON.
#pragma once

#include <juce_core/juce_core.h>

/** The object's properties as name/value pairs whose names compare without regard to
    case, each value as its text. The properties are walked from the last to the first,
    so the pairs stand in the reverse of the object's order. Empty for none.
*/
juce::StringPairArray dynamicObjectToStringPairArray (juce::DynamicObject*);
