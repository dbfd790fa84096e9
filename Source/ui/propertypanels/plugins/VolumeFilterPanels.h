// The panels of the volume-and-pan, VCA and text plug-ins, with the group level and pan
// operations that move every selected volume plug-in together.
#pragma once

#include "AudioFilterBaseSelectableClass.h"

namespace quorvelle_engine { class SelectionManager; }

/** The level offsets of a group of selected faders: taken afresh whenever the selection
    manager's change count moves, so that a drag keeps the distances the faders had when
    the selection was made.
*/
struct FaderGroupOffsets
{
    /** Retakes the offsets from the current values when the manager's count moved. */
    void update (quorvelle_engine::SelectionManager*, const juce::Array<float>& currentValues);

    /** The value for the i-th object when the first moves to x: x - first + own offset. */
    float getTarget (int index, float x) const;

    int lastChangeCount = 0;
    juce::Array<float> offsets;
};

//==============================================================================
/** The volume-and-pan plug-in's panel. */
class VolumeAndPanFilterSelectableClass  : public AudioFilterBaseSelectableClass,
                                           public quorvelle_engine::SelectableClassWithVolume,
                                           public quorvelle_engine::SelectableClassWithPan
{
public:
    UIPropertySet createPropertySet (const quorvelle_engine::SelectableList&) override;
    void setProperty (const SetPropertyParams&) override;
    juce::var getProperty (const GetPropertyParams&) override;

    /** Moves the first selected plug-in to the level (dB) and the others with it. */
    void setVolumeDb (const quorvelle_engine::SelectableList&, quorvelle_engine::SelectionManager*, float dB) override;
    float getVolumeDb (const quorvelle_engine::SelectableList&) override;
    void resetVolume (const quorvelle_engine::SelectableList&) override;

    /** Moves the first selected plug-in to the pan and the others with it. */
    void setPan (const quorvelle_engine::SelectableList&, quorvelle_engine::SelectionManager*, float pan) override;
    float getPan (const quorvelle_engine::SelectableList&) override;
    void resetPan (const quorvelle_engine::SelectableList&) override;

    /** The pan-law choices: the default entry, then the laws. */
    static juce::StringArray getPanLawChoices();

private:
    FaderGroupOffsets volumes, pans;
};

//==============================================================================
/** The VCA plug-in's panel (a folder track's level). VCAs cannot be cut. */
class VcaFilterSelectableClass  : public AudioFilterBaseSelectableClass,
                                  public quorvelle_engine::SelectableClassWithVolume
{
public:
    UIPropertySet createPropertySet (const quorvelle_engine::SelectableList&) override;
    void setProperty (const SetPropertyParams&) override;
    juce::var getProperty (const GetPropertyParams&) override;
    bool canCutSelected (const quorvelle_engine::SelectableList&) override     { return false; }

    void setVolumeDb (const quorvelle_engine::SelectableList&, quorvelle_engine::SelectionManager*, float dB) override;
    float getVolumeDb (const quorvelle_engine::SelectableList&) override;
    void resetVolume (const quorvelle_engine::SelectableList&) override;

private:
    FaderGroupOffsets volumes;
};

//==============================================================================
/** The text plug-in's panel: its title and body. */
class TextFilterSelectableClass  : public AudioFilterBaseSelectableClass
{
public:
    UIPropertySet createPropertySet (const quorvelle_engine::SelectableList&) override;
    void setProperty (const SetPropertyParams&) override;
    juce::var getProperty (const GetPropertyParams&) override;
};
