// An icon button bound to one effect parameter.
#pragma once

#include "quorvelle_IconButton.h"
#include "../framework/quorvelle_QuorvelleAudioProcessor.h"

namespace quorvelle
{

/** Shows itself on while the parameter equals its on-value. A click sets the on-value;
    a toggling button sets 0 instead when the value is above half the on-value.
*/
class ParamButton  : public IconButton
{
public:
    ParamButton (const juce::String& text, const juce::Path& icon, bool stroked,
                 QuorvelleAudioProcessor&, int parameterIndex, float onValue, bool toggles);
    ~ParamButton() override;

    void clicked() override;

private:
    struct Watcher : juce::Value::Listener
    {
        explicit Watcher (ParamButton& b) : owner (b) {}
        void valueChanged (juce::Value&) override   { owner.refresh(); }
        ParamButton& owner;
    };

    void refresh();

    juce::Value value;
    const float onValue;
    const bool toggles;
    Watcher watcher { *this };
};

} // namespace quorvelle
