// Builds the state tree of a clip for tests that add clips by appending their trees to a track.
#pragma once

#include <quorvelle_engine/quorvelle_JuceHeaders.h>
#include <quorvelle_engine/utilities/quorvelle_ModelIds.h>

namespace quorvelle_test
{

/** A clip tree of the type ("wave", "midi", "marker", ...) with its name, start, length
    and offset set in that order, then the further properties.
*/
inline juce::ValueTree makeClipState (const juce::String& type, const juce::String& name,
                                      double start, double length, double offset = 0.0,
                                      const juce::NamedValueSet& properties = {})
{
    juce::ValueTree v (ModelIds::CLIP);
    v.setProperty (ModelIds::type, type, nullptr);
    v.setProperty (ModelIds::name, name, nullptr);
    v.setProperty (ModelIds::start, start, nullptr);
    v.setProperty (ModelIds::length, length, nullptr);
    v.setProperty (ModelIds::offset, offset, nullptr);

    for (auto& p : properties)
        v.setProperty (p.name, p.value, nullptr);

    return v;
}

} // namespace quorvelle_test
