#pragma once

#include <quorvelle_engine/quorvelle_JuceHeaders.h>

/** An XDG base folder: the environment variable when it holds an absolute path (the
    XDG rules say to ignore relative ones), else the given folder below the home folder.
    For example ("XDG_CACHE_HOME", ".cache").
*/
juce::File getXdgBaseFolder (const char* variable, const char* defaultBelowHome);
