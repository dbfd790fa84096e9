// The Automap client for the mixer of the edit the controllers follow.
#pragma once

#include <quorvelle_engine/control_surfaces/types/quorvelle_AutoMap.h>

namespace quorvelle_engine
{

class Track;
class TempoSetting;
class InputDeviceInstance;

//==============================================================================
/** Offers Automap a flat list of mixer parameters (volume, pan, mute, solo and arm of every
    audio track; VCA, volume, pan, expand, mute and solo of every folder track), applies the
    values Automap sets, reports changes made elsewhere, and turns Automap's transport
    buttons and tempo into transport actions.
*/
class HostAutoMap  : public AutoMap,
                     public Automap::Client,
                     private juce::MultiTimer
{
public:
    explicit HostAutoMap (NovationAutomap& owner);
    ~HostAutoMap() override;

    enum MixerParamType : juce::int32 { vol = 0, pan, mute, solo, vca, expand, arm };

    /** One entry of the list: the track it belongs to and, for continuous entries, the
        parameter whose changes it reports (null for switches and missing plug-ins).
    */
    struct MixerParam
    {
        Track* track = nullptr;
        MixerParamType type = vol;
        AutomatableParameter* parameter = nullptr;
    };

    /** Rebuilds the list from the tracks of the owner's edit. */
    void paramCountChanged();

    const juce::OwnedArray<MixerParam>& getMixerParams() const noexcept     { return mixerParams; }

    /** The GUID Automap knows the mixer by. */
    static AutomapGuid getMixerGuid();

    //==============================================================================
    void paramValueChanged (AutomatableParameter*) override;
    void playStateChanged (bool isPlaying) override;
    void recordStateChanged (bool isRecording) override;
    void timeChanged() override;
    void faderBankChanged (const juce::StringArray& trackNames) override;
    void armChanged (int channel, bool isArmed) override;
    void updateSoloAndMute (int channel, int muteSoloFlags, bool isBright) override;
    void select() override;
    const void* getTarget() const override;

    //==============================================================================
    void GetName (char* text) override;
    void GetManufacturer (char* text) override;
    void GetTypeName (char* text) override;
    AutomapGuid GetGuid() override;
    void GetInstanceName (char* text) override;
    void GetInstanceLabel (char* text) override;
    void unnamed7() override                        {}
    int GetNumParams() override;
    bool GetParamInfo (int index, Automap::ParamInfo* info) override;
    float GetParamValue (int index, char* text) override;
    void SetParamValue (int index, float value) override;
    bool unnamed15() override                       { return true; }
    void OnTransport (int code, float value) override;
    Automap::Connection* GetConnection() override   { return connection; }

    /** Timer ids: the connection's idle call, and the delayed rebuild after tracks changed. */
    enum { idleTimerId = 1, rebuildTimerId = 2 };

    void timerCallback (int timerId) override;

private:
    MixerParam* getLiveEntry (int index) const;
    AutomatableParameter* findCurrentParameter (const MixerParam&) const;
    InputDeviceInstance* findArmInstance (const MixerParam&) const;
    int indexOfFirstEntry (const Track*, std::initializer_list<MixerParamType>) const;
    bool isRecordingSafely() const;

    NovationAutomap& surface;
    juce::OwnedArray<MixerParam> mixerParams;
    juce::MemoryBlock trackIdSnapshot;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HostAutoMap)
};

} // namespace quorvelle_engine
