// Parameter-bound icon buttons of the effect editors.
#include "quorvelle_ParamButton.h"
#include "../framework/quorvelle_ParameterControls.h"

namespace quorvelle
{

// Joins a button and a parameter through one juce::Value: a click writes the value, and the
// watcher turns each reported change into a new toggle state.
ParamButton::ParamButton (const juce::String& text, const juce::Path& icon, bool stroked,
                          QuorvelleAudioProcessor& p, int index, float v, bool t)
    : IconButton (text, icon, stroked),
      value (new ParameterValueSource (p.parameterState, p.getParameterIdentifier (index))),
      onValue (v), toggles (t)
{
    value.addListener (&watcher);
    refresh();
}

ParamButton::~ParamButton()
{
    value.removeListener (&watcher);
}

void ParamButton::refresh()
{
    setToggleState ((float) (double) value.getValue() == onValue, juce::dontSendNotification);
}

void ParamButton::clicked()
{
    // With an on-value of 2, a value of 2 is above 1 and goes to 0, while 0.5 goes to 2.
    if (toggles)
        value.setValue ((float) (double) value.getValue() > onValue / 2.0f ? 0.0f : onValue);
    else
        value.setValue (onValue);
}

} // namespace quorvelle
