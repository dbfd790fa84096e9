#pragma once

#include <quorvelle_engine/quorvelle_JuceHeaders.h>

namespace quorvelle_engine
{

/** A tree listener that hears every kind of change through one call: a property change,
    a child added, removed or moved, a new parent or a redirection all reach
    valueTreeChanged. A derived class may still override a single callback to filter
    what reaches it.
*/
class ValueTreeAllEventListener  : public juce::ValueTree::Listener
{
public:
    ~ValueTreeAllEventListener() override = default;

    virtual void valueTreeChanged() = 0;

    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override  { valueTreeChanged(); }
    void valueTreeChildAdded (juce::ValueTree&, juce::ValueTree&) override              { valueTreeChanged(); }
    void valueTreeChildRemoved (juce::ValueTree&, juce::ValueTree&, int) override       { valueTreeChanged(); }
    void valueTreeChildOrderChanged (juce::ValueTree&, int, int) override               { valueTreeChanged(); }
    void valueTreeParentChanged (juce::ValueTree&) override                             { valueTreeChanged(); }
    void valueTreeRedirected (juce::ValueTree&) override                                { valueTreeChanged(); }
};

} // namespace quorvelle_engine
