// The tile that shows one plug-in of a track in its row's plug-in column: a plug-in
// block with the plug-in's name; the fader of a track carries its volume and pan
// control, the level meter its meter.
#pragma once

#include "../../SelectableComponent.h"

#include <quorvelle_engine/plugins/quorvelle_AudioFilter.h>

class VolumeAndPanControl;
class LevelMeterComponent;

class FilterComponent  : public juce::Component,
                         public juce::TooltipClient,
                         public SelectableComponent
{
public:
    FilterComponent (quorvelle_engine::AudioFilter&, quorvelle_engine::SelectionManager&);
    ~FilterComponent() override;

    quorvelle_engine::AudioFilter& getFilter() const noexcept     { return *filter; }

    /** The track the tile's row shows. */
    void setTrack (quorvelle_engine::Track* t) noexcept            { track = t; }

    /** The volume and pan control of a fader tile, else null. */
    VolumeAndPanControl* getVolumeControl() const noexcept          { return volumeControl.get(); }

    /** The meter of a level-meter tile, else null. */
    LevelMeterComponent* getMeter() const noexcept                  { return meter.get(); }

    void paint (juce::Graphics&) override;
    void resized() override;
    void mouseDown (const juce::MouseEvent&) override;
    juce::String getTooltip() override;

    void selectionStatusChanged (bool) override     { repaint(); }
    void selectableChanged() override               { repaint(); }

private:
    quorvelle_engine::AudioFilter::Ptr filter;
    quorvelle_engine::Track* track = nullptr;
    std::unique_ptr<VolumeAndPanControl> volumeControl;
    std::unique_ptr<LevelMeterComponent> meter;
    juce::Path shape, outline;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FilterComponent)
};

/** The tile of a plug-in in a track row. */
std::unique_ptr<FilterComponent> createFilterComponent (quorvelle_engine::AudioFilter&, quorvelle_engine::SelectionManager&);
