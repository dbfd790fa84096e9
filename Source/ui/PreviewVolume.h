// The volume of file and clip previews: one stored gain per preview index, pushed into
// the preview volume plug-ins that sit first in the preview edits.
#pragma once

#include <quorvelle_engine/plugins/internal/quorvelle_VolumeAndPanFilter.h>
#include "widgets/VolumeControlComponent.h"

namespace quorvelle_engine { class Edit; }

//==============================================================================
/** A volume-and-pan plug-in of type "PreviewVolume" whose level is the stored gain of
    its preview index ("previewIndex" of its state). Made by the engine's plug-in cache
    through createPreviewVolumeFilter.
*/
class PreviewVolumeFilter  : public quorvelle_engine::VolumeAndPanFilter
{
public:
    explicit PreviewVolumeFilter (const quorvelle_engine::AudioFilterCreationInfo&);
    ~PreviewVolumeFilter() override;

    static constexpr const char* xmlTypeName = "PreviewVolume";

    const int previewIndex;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PreviewVolumeFilter)
};

//==============================================================================
/** The stored preview gains (linear, one per preview index) and every preview volume
    plug-in that exists. The gains are read from the application property
    "audioFilepreviewDb" (decibels separated by ",") when the object is made and written
    back when it is deleted at shutdown. Message thread, except that plug-ins register
    and unregister from wherever they are made and deleted.
*/
class PreviewVolume  : public juce::ChangeBroadcaster
{
public:
    static PreviewVolume& getInstance();

    /** Stores the gains and deletes the object; the application calls it at shutdown,
        while the properties file is still open. Nothing when none was made.
    */
    static void deleteInstance();

    ~PreviewVolume() override;

    /** Stores the level of an index, limited to -20 .. +6 dB, sets it on every preview
        volume plug-in of that index and sends a change message.
    */
    void setGainDb (int index, float dB);

    /** The stored level of an index in dB; -100 for silence. Indexes not stored yet read 0 dB. */
    float getGainDb (int index);

    /** Called by the plug-ins themselves. */
    void addFilter (PreviewVolumeFilter&);
    void removeFilter (PreviewVolumeFilter&);

    /** Sets every preview volume plug-in to the stored gain of its index (silent for an
        index not stored).
    */
    void applyGainsToFilters();

private:
    PreviewVolume();
    void extendGainsTo (int index);

    juce::CriticalSection filterLock;
    juce::Array<PreviewVolumeFilter*> filters;
    juce::Array<float> gains;

    JUCE_DECLARE_NON_COPYABLE (PreviewVolume)
};

//==============================================================================
/** Puts a preview volume plug-in for the index first in the edit's master plug-ins
    (through the edit's plug-in cache) and sets every preview volume plug-in to its
    stored gain. Every preview edit gets one.
*/
void addPreviewVolumeFilter (quorvelle_engine::Edit&, int previewIndex);

//==============================================================================
/** The fader that edits the preview volume of one index, without a pan strip. It
    repaints whenever a preview gain changes.
*/
class PreviewVolComp  : public VolumeControlComponent,
                        private juce::ChangeListener
{
public:
    /** A new control for the index, listening to the stored gains. */
    static std::unique_ptr<PreviewVolComp> create (int previewIndex);
    ~PreviewVolComp() override;

    void setVolumeFaderPosition (float position) override;
    float getVolumeFaderPosition (bool forEditing) override;
    void resetToDefault() override;
    juce::String getVolumeText() override;
    void setPan (float) override                        {}
    float getPan (bool) override                        { return 0.0f; }
    juce::String getVolumeTooltip() override;
    juce::String getPanTooltip() override               { return {}; }
    bool acceptsMouseWheel() override                   { return true; }
    juce::Colour getControlColour() override;
    void selectOnMouseDown (const juce::MouseEvent&) override {}

    const int previewIndex;

private:
    explicit PreviewVolComp (int previewIndex);
    void changeListenerCallback (juce::ChangeBroadcaster*) override;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PreviewVolComp)
};
