// The identifiers of the effect suite's state trees: tree types and property names.
#pragma once

#include <quorvelle_engine/quorvelle_JuceHeaders.h>

namespace quorvelle::EffectIds
{
    // Each constant is named by its own text.
    inline const juce::Identifier PROGRAMS          { "PROGRAMS" };
    inline const juce::Identifier PROGRAM           { "PROGRAM" };
    inline const juce::Identifier PARAM             { "PARAM" };
    inline const juce::Identifier pluginID          { "pluginID" };
    inline const juce::Identifier programVersion    { "programVersion" };
    inline const juce::Identifier name              { "name" };
    inline const juce::Identifier id                { "id" };
    inline const juce::Identifier value             { "value" };
    inline const juce::Identifier altValue          { "altValue" };
    inline const juce::Identifier uiWidth           { "uiWidth" };
    inline const juce::Identifier uiHeight          { "uiHeight" };
    inline const juce::Identifier state             { "state" };
    inline const juce::Identifier currentProgram    { "currentProgram" };
    inline const juce::Identifier altCurrentProgram { "altCurrentProgram" };
    inline const juce::Identifier programDirty      { "programDirty" };
    inline const juce::Identifier altProgramDirty   { "altProgramDirty" };
    inline const juce::Identifier userProgram       { "userProgram" };
    inline const juce::Identifier viewLeft          { "viewLeft" };
    inline const juce::Identifier viewRight         { "viewRight" };
    inline const juce::Identifier viewMode          { "viewMode" };
    inline const juce::Identifier selectedTap       { "selectedTap" };

    /** On a user preset read from a file that could not be used: "damaged" for a file
        that is not XML, "newer" for a program of a later program version. Choosing such a
        preset loads the effect's defaults and says why.
    */
    inline const juce::Identifier presetProblem     { "presetProblem" };
}
