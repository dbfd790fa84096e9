// The Automap plug-in mapping: parameters, programs and the per-kind GUID.
#include "quorvelle_PluginAutoMap.h"
#include "quorvelle_NovationAutomap.h"

#include <quorvelle_engine/model/automation/quorvelle_TempoSequence.h>
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/tracks/quorvelle_Track.h>
#include <quorvelle_engine/plugins/vst/quorvelle_VSTPlugin.h>

#include <typeinfo>

namespace quorvelle_engine
{

// Presents one plug-in to Automap as a client: Automap pulls names, parameters and programs
// through the Get and Set calls, while paramValueChanged and the transport callbacks push changes
// out through the connection. The 50 ms timer that calls Idle starts only after a successful
// connect. Parameter values cross this boundary as proportions of the parameter's range, and a
// parameter is identified by its index in the plug-in's automatable list. GUIDs live in the owner
// surface's table, so the surface has to stay valid while Automap can still call in.
PluginAutoMap::PluginAutoMap (NovationAutomap& ownerSurface, AudioFilter& pluginToMap)
    : AutoMap (&ownerSurface), surface (ownerSurface), plugin (&pluginToMap), target (&pluginToMap)
{
    if (connect (*this) == automapConnected)
    {
        connection->Initialise();
        connection->SetFocus();
        startTimer (50);
    }
}

PluginAutoMap::~PluginAutoMap()
{
    releaseAutomapConnection (connection);
    // The null connection takes the place of the released one, so a later call through the pointer
    // still lands on an object. The counted plug-in reference goes last; getTarget keeps working
    // because target is a separate raw pointer.
    connection = &getNullAutomapConnection();
    stopTimer();
    plugin = nullptr;
}

juce::String PluginAutoMap::getPluginKey (AudioFilter& filter)
{
    if (auto* vst = dynamic_cast<VSTPlugin*> (&filter))
    {
        // Folder and extension are left out, so a plug-in moved to another folder keeps its key,
        // and with it its GUID.
        const auto file = vst->getPluginFile();
        return file.exists() ? file.getFileNameWithoutExtension() : juce::String();
    }

    // The mangled type name is the same from one run to the next and unique per class.
    return juce::String ("native:") + typeid (filter).name();
}

void PluginAutoMap::timerCallback()
{
    connection->Idle();
}

AutomatableParameter* PluginAutoMap::getParameter (int index) const
{
    // Indices arrive from Automap, so they are checked here; the callers treat nullptr as "no such
    // parameter".
    if (index < 0 || index >= plugin->getNumAutomatableParameters())
        return nullptr;

    return plugin->getAutomatableParameter (index);
}

//==============================================================================
void PluginAutoMap::GetName (char* text)            { copyText (text, plugin->getName()); }
void PluginAutoMap::GetManufacturer (char* text)    { copyText (text, plugin->getVendor()); }

void PluginAutoMap::GetTypeName (char* text)
{
    if (auto* vst = dynamic_cast<VSTPlugin*> (plugin.get()))
        copyText (text, vst->isInstrument() ? "VSTi" : "VST");
    else
        copyText (text, "Native");
}

AutomapGuid PluginAutoMap::GetGuid()
{
    // Instances of one kind share a key and so report the same GUID. A new GUID is stored before
    // it is returned, so the next run finds the same one.
    const auto key = getPluginKey (*plugin);
    const auto text = surface.pluginGuids[key];
    AutomapGuid guid;

    if (text.isNotEmpty())
    {
        guidFromString (guid, text.toRawUTF8());
        return guid;
    }

    guid = createGuid();
    surface.pluginGuids.set (key, guidToString (guid));
    surface.storePluginGuids();
    return guid;
}

juce::String PluginAutoMap::getInstanceText()
{
    auto name = plugin->getName();

    // Gives for example "Reverb [Drums]", or just "Reverb" when no track contains the plug-in.
    if (auto* track = plugin->getEdit().getTrackContainingFilter (plugin.get()))
        name << " [" << track->getName() << "]";

    return name;
}

void PluginAutoMap::GetInstanceName (char* text)    { copyText (text, getInstanceText()); }
void PluginAutoMap::GetInstanceLabel (char* text)   { copyText (text, getInstanceText()); }

int PluginAutoMap::GetNumParams()
{
    return plugin->getNumAutomatableParameters();
}

bool PluginAutoMap::GetParamInfo (int index, Automap::ParamInfo* info)
{
    auto* p = getParameter (index);

    if (p == nullptr || info == nullptr)
        return false;

    info->flags = 0;
    // A discrete parameter reports its real state count; a continuous one is offered in 256 steps.
    info->numSteps = p->isDiscrete() ? p->getNumberOfStates() : 256;
    info->enabled = 1;
    copyText (info->name, p->getParameterName());
    return true;
}

float PluginAutoMap::GetParamValue (int index, char* text)
{
    auto* p = getParameter (index);

    if (p == nullptr)
        return 0.0f;

    copyText (text, p->getCurrentValueAsString());
    const auto range = p->getValueRange();
    // In a range of -1 to 1, a value of 0.5 gives (0.5 + 1) / 2 = 0.75. An empty range gives 0 and
    // avoids a division by zero.
    return range.getLength() > 0.0f ? (p->getCurrentValue() - range.getStart()) / range.getLength() : 0.0f;
}

void PluginAutoMap::SetParamValue (int index, float value)
{
    // Declared ahead of setParameter so that its scope spans the change; paramValueChanged hands
    // isSettingParam on to Automap along with the index.
    const SettingParam setting (*this);

    if (auto* p = getParameter (index))
    {
        const auto range = p->getValueRange();
        // Reverses GetParamValue: 0.75 in a range of -1 to 1 becomes -1 + 0.75 * 2 = 0.5, which is
        // then snapped to a state. The incoming value is expected to lie in 0 to 1.
        p->setParameter (p->snapToState (range.getStart() + value * range.getLength()), false);
    }
}

int PluginAutoMap::GetNumPresets()
{
    if (auto* vst = dynamic_cast<VSTPlugin*> (plugin.get()))
        return vst->getNumPrograms();

    return 0;
}

int PluginAutoMap::GetCurrentPreset (char* name)
{
    auto* vst = dynamic_cast<VSTPlugin*> (plugin.get());

    // Native plug-ins have no programs here: the count is 0 and the current index -1.
    if (vst == nullptr)
        return -1;

    const int current = vst->getCurrentProgram();

    if (name != nullptr)
        copyText (name, vst->getProgramName (current));

    return current;
}

void PluginAutoMap::SetCurrentPreset (int index)
{
    if (auto* vst = dynamic_cast<VSTPlugin*> (plugin.get()))
        vst->setCurrentProgram (index, true);
}

//==============================================================================
void PluginAutoMap::paramValueChanged (AutomatableParameter* p)
{
    if (! Selectable::isAlive (plugin.get()))
        return;

    // A parameter of another plug-in gives -1 and is ignored.
    const int index = plugin->getAutomatableParameters().indexOf (p);

    if (index >= 0)
        connection->ParamChanged (index, isSettingParam.load());
}

void PluginAutoMap::playStateChanged (bool isPlaying)
{
    reportTransportState (0, isPlaying);
}

void PluginAutoMap::recordStateChanged (bool isRecording)
{
    reportTransportState (2, isRecording);
}

void PluginAutoMap::timeChanged()
{
    reportTempoAtCursor (surface.editViewState);
}

void PluginAutoMap::select()
{
    connection->SetFocus();
}

} // namespace quorvelle_engine
