// What the Automap mixer and plug-in mappings share: the connection and the queue of changed parameters.
#pragma once

#include <quorvelle_engine/control_surfaces/types/quorvelle_AutomapClient.h>
#include <quorvelle_engine/model/automation/quorvelle_AutomatableParameter.h>

#include <atomic>

namespace quorvelle_engine
{

class NovationAutomap;
class EditViewState;
class TempoSetting;

//==============================================================================
/** The base of the two Automap mappings (HostAutoMap, PluginAutoMap). It holds the mapping's
    connection and collects the parameters that changed, from any thread, for reporting on
    the message thread.
*/
class AutoMap  : public juce::AsyncUpdater
{
public:
    /** owner is the surface that made the mapping (not owned; null in tests of a mapping alone). */
    explicit AutoMap (NovationAutomap* owner);
    ~AutoMap() override;

    /** Reports the parameters queued since the last update, in the order they came. */
    void handleAsyncUpdate() override;

    /** A parameter of this mapping changed value: tell Automap. */
    virtual void paramValueChanged (AutomatableParameter*) = 0;
    virtual void playStateChanged (bool isPlaying) = 0;
    virtual void recordStateChanged (bool isRecording) = 0;
    virtual void timeChanged() = 0;
    virtual void faderBankChanged (const juce::StringArray& trackNames) = 0;
    virtual void armChanged (int channel, bool isArmed) = 0;
    virtual void updateSoloAndMute (int channel, int muteSoloFlags, bool isBright) = 0;
    /** Makes this mapping the one Automap operates. */
    virtual void select() = 0;
    /** The object the mapping is bound to (its edit or its plug-in), compared by identity. */
    virtual const void* getTarget() const = 0;

    /** Queues a parameter for the next asynchronous report; callable on any thread (the audio
        thread's automation playback calls it). Nothing while this mapping is itself setting a
        parameter for Automap. The queue keeps a counted reference until the report.
    */
    void queueParamChange (AutomatableParameter*);

    NovationAutomap* const owner;
    Automap::Connection* connection;

protected:
    /** Makes the connection with the mapping as its client; on failure logs the error line and
        keeps the null connection. Returns the status code.
    */
    int connect (Automap::Client&);

    /** Set for the length of one SetParamValue call, so that the change it makes is not queued. */
    struct SettingParam
    {
        explicit SettingParam (AutoMap& m) : mapping (m)   { mapping.isSettingParam = true; }
        ~SettingParam()                                     { mapping.isSettingParam = false; }
        AutoMap& mapping;
    };

    juce::CriticalSection pendingLock;
    juce::Array<AutomatableParameter::Ptr> pendingParams;
    std::atomic<bool> isSettingParam { false };

    /** Code 0 (play) or 2 (record) with 1.0 or 0.0. */
    void reportTransportState (int code, bool isOn);

    /** Sends the tempo at the view state's cursor (code 6) when it moved more than 0.25 bpm
        from the last one this mapping reported.
    */
    void reportTempoAtCursor (EditViewState*);

    /** The tempo setting in effect at the view state's cursor: from the last, the first that
        does not start after the cursor; the first setting when none does. Null without a
        view state.
    */
    static TempoSetting* findTempoAtCursor (EditViewState*);

    double lastReportedBpm = 0.0;

    /** The connection's status from connect. */
    int connectionStatus = automapLibraryNotFound;

private:
    juce::Array<AutomatableParameter::Ptr> paramsBeingReported;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AutoMap)
};

} // namespace quorvelle_engine
