// The edit's automation read and write modes and the recorder that turns parameter moves made during playback into curve points.
#pragma once

#include <quorvelle_engine/quorvelle_JuceHeaders.h>

namespace quorvelle_engine
{

class Edit;
class AutomatableParameter;

//==============================================================================
/** Holds the edit's automation modes. While write mode is on and the transport plays,
    every manual change of a parameter is captured with its play position; at punch-out
    each parameter's captures become points merged into its curve, as one undo step.
*/
class AutomationRecordManager  : public juce::ChangeListener,
                                 public juce::ChangeBroadcaster
{
public:
    explicit AutomationRecordManager (Edit&);
    ~AutomationRecordManager() override;

    /** Read mode, stored with the edit (the view state's "automationRead"). */
    bool isReadingAutomation() const;
    /** Write mode: off whenever an edit is opened, never stored. */
    bool isWritingAutomation() const noexcept           { return writingAutomation; }

    /** Stores read mode without undo and sends a change message, when it changes. */
    void setReadingAutomation (bool);

    /** Punches out, then inverts write mode and sends a change message. */
    void toggleWritingAutomation();

    /** True while any parameter has captured changes since the last punch-out. */
    bool isRecordingAutomation() const;

    /** Merges every recording into its parameter's curve and drops them. With toEnd the
        recorded values replace the rest of the curve and hold on after it.
    */
    void punchOut (bool toEnd);

    /** Starts the recording of a parameter, remembering its value before the change. */
    void postFirstAutomationChange (AutomatableParameter&, float originalValue);

    /** Appends a change to the parameter's recording; dropped when it has none. */
    void postAutomationChange (AutomatableParameter&, double time, float newValue);

    /** The cross-fade length used when merging, in seconds. */
    void setGlideLength (double seconds)                { glideLength = seconds; }
    double getGlideLength() const noexcept              { return glideLength; }

    /** Drops the recordings of a parameter that is going away. */
    void parameterBeingDeleted (AutomatableParameter&);

    /** The changes captured so far for a parameter, as (time, value) pairs. */
    juce::Array<std::pair<double, float>> getRecordedChanges (const AutomatableParameter&) const;

    /** Relative jumps above this part of the range are written as steps. */
    static constexpr float stepThreshold = 0.21f;

    void changeListenerCallback (juce::ChangeBroadcaster*) override;

private:
    /** Tells the control surfaces the read and write modes, read first. */
    void tellSurfacesTheModes() const;

    struct ParameterRecording
    {
        AutomatableParameter* parameter = nullptr;
        juce::Array<std::pair<double, float>> changes;
        float originalValue = 0.0f;
    };

    Edit& edit;
    juce::CriticalSection lock;
    juce::OwnedArray<ParameterRecording> recordings;
    bool writingAutomation = false;
    bool wasPlaying = false;
    double glideLength = 0.0;
    bool listeningToTransport = false;
    bool applyingRecordings = false;

    double getCurrentPosition() const;
    void applyChangesToParameter (ParameterRecording&, double endTime, bool toEnd);
    void discardRecordings();

    JUCE_DECLARE_NON_COPYABLE (AutomationRecordManager)
};

} // namespace quorvelle_engine
