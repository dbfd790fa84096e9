// The safe-record window and its stop button.
#include "SafeRecordWindow.h"
#include <quorvelle_engine/playback/quorvelle_TransportControl.h>

SafeRecordWindow::SafeRecordWindow (quorvelle_engine::TransportControl& t)
    : transport (t)
{
    setName (TRANS("Safe Record"));
    message.setText (TRANS("Recording in safe mode: control surfaces can't change sends, solos, mutes, arming or plug-ins.")
                       + "\n" + TRANS("Press \"Stop Recording\" to end it."),
                     juce::dontSendNotification);
    message.setJustificationType (juce::Justification::centred);
    addAndMakeVisible (message);

    stopButton.setButtonText (TRANS("Stop Recording"));
    stopButton.onClick = [this]
    {
        // Stopping closes this window (the transport asks for it), so nothing of the
        // window is touched afterwards.
        if (transport.recording)
            transport.stop (false, false, true, false);
    };
    addAndMakeVisible (stopButton);

    setSize (360, 120);
}

SafeRecordWindow::~SafeRecordWindow() = default;

void SafeRecordWindow::paint (juce::Graphics& g)
{
    // An alert's colours, which the colour scheme sets (the plain window background
    // stays the framework's grey in every scheme).
    g.fillAll (findColour (juce::AlertWindow::backgroundColourId));
    g.setColour (findColour (juce::AlertWindow::outlineColourId));
    g.drawRect (getLocalBounds());
}

void SafeRecordWindow::resized()
{
    auto area = getLocalBounds().reduced (12);
    stopButton.setBounds (area.removeFromBottom (28).withSizeKeepingCentre (140, 28));
    area.removeFromBottom (8);
    message.setBounds (area);
}
