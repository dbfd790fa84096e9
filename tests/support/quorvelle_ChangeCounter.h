// Counts the change messages a broadcaster sends, for tests of what sends them.
#pragma once

#include <quorvelle_engine/quorvelle_JuceHeaders.h>

namespace quorvelle_test
{

/** Listens to a broadcaster for its lifetime and counts its change messages. */
struct ChangeCounter  : public juce::ChangeListener
{
    explicit ChangeCounter (juce::ChangeBroadcaster& b) : broadcaster (b)  { broadcaster.addChangeListener (this); }
    ~ChangeCounter() override                                               { broadcaster.removeChangeListener (this); }
    void changeListenerCallback (juce::ChangeBroadcaster*) override         { ++count; }

    juce::ChangeBroadcaster& broadcaster;
    int count = 0;
};

} // namespace quorvelle_test
