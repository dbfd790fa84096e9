// The Automap client for one plug-in of the edit the controllers follow.
#pragma once

#include <quorvelle_engine/control_surfaces/types/quorvelle_AutoMap.h>
#include <quorvelle_engine/plugins/quorvelle_AudioFilter.h>

namespace quorvelle_engine
{

//==============================================================================
/** Offers Automap one plug-in's automatable parameters and, for an external plug-in, its
    programs. The plug-in's kind is known to Automap by a GUID kept per kind in the owner's
    table (saved in the application settings), so that Automap recognises the kind again in
    the next run. Holds a counted reference: the plug-in stays alive while it is mapped.
*/
class PluginAutoMap  : public AutoMap,
                       public Automap::Client,
                       private juce::Timer
{
public:
    PluginAutoMap (NovationAutomap& owner, AudioFilter& plugin);
    ~PluginAutoMap() override;

    /** The key of a plug-in's kind in the GUID table: an external plug-in's file name without
        extension (empty when the file is missing); for the engine's own plug-ins the class's
        type name.
    */
    static juce::String getPluginKey (AudioFilter&);

    AudioFilter& getPlugin() const noexcept                 { return *plugin; }

    //==============================================================================
    void paramValueChanged (AutomatableParameter*) override;
    void playStateChanged (bool isPlaying) override;
    void recordStateChanged (bool isRecording) override;
    void timeChanged() override;
    void faderBankChanged (const juce::StringArray&) override   {}
    void armChanged (int, bool) override                        {}
    void updateSoloAndMute (int, int, bool) override            {}
    void select() override;
    const void* getTarget() const override                      { return target; }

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
    int GetNumPresets() override;
    int GetCurrentPreset (char* name) override;
    void SetCurrentPreset (int index) override;
    bool unnamed15() override                       { return true; }
    Automap::Connection* GetConnection() override   { return connection; }

private:
    void timerCallback() override;
    juce::String getInstanceText();
    AutomatableParameter* getParameter (int index) const;

    NovationAutomap& surface;
    AudioFilter::Ptr plugin;
    const void* const target;   // the plug-in, kept for identity checks while being torn down

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginAutoMap)
};

} // namespace quorvelle_engine
