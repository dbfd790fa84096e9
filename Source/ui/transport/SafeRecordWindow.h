// The window that stays up while a transport records in safe mode: it says so, and its
// button is the way to stop that recording.
#pragma once

#include <quorvelle_engine/quorvelle_JuceHeaders.h>

namespace quorvelle_engine { class TransportControl; }

//==============================================================================
/** A small window with the safe-record notice and a "Stop Recording" button that stops
    the transport it was made for. GlobalFunctions::SafeRecordDialog shows and deletes it.
*/
class SafeRecordWindow  : public juce::Component
{
public:
    explicit SafeRecordWindow (quorvelle_engine::TransportControl&);
    ~SafeRecordWindow() override;

    quorvelle_engine::TransportControl& transport;

    void paint (juce::Graphics&) override;
    void resized() override;

    juce::Label message;
    juce::TextButton stopButton;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SafeRecordWindow)
};
