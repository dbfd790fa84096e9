// Writing a line to the application's log, or to the standard error stream without one.
#pragma once

#include "../quorvelle_JuceHeaders.h"
#include <iostream>

namespace quorvelle_engine
{

/** Writes the text to the current logger, or to the standard error stream when no logger
    is set (tests and command-line tools).
*/
inline void writeLogLine (const juce::String& text)
{
    if (juce::Logger::getCurrentLogger() != nullptr)
        juce::Logger::writeToLog (text);
    else
        std::cerr << text << std::endl;
}

/** Writes "*** ERROR: " followed by the text, as writeLogLine does. */
inline void writeErrorLine (const juce::String& text)
{
    writeLogLine ("*** ERROR: " + text);
}

} // namespace quorvelle_engine
