// The tiles of particular plug-in kinds (external plug-ins, faders, VCAs, racks, aux
// sends, level meters, freeze points, equalisers and patch bays) and the factory that
// picks a plug-in's tile.
#pragma once

#include "FilterComponent.h"
#include "../../MidiLearnComponents.h"
#include "../../widgets/VolumeControlComponent.h"

namespace quorvelle_engine
{
    class EqualiserFilter; class FreezePointFilter; class LevelMeterFilter; class RackFilter;
    class VcaFilter; class VolumeAndPanFilter; class VSTPlugin;
}

class FramedComponent;

//==============================================================================
/** An external plug-in's tile: a click opens or closes its editor window. */
class VSTPluginFilterComponent  : public TextOnlyFilterComponent
{
public:
    VSTPluginFilterComponent (quorvelle_engine::VSTPlugin&, quorvelle_engine::SelectionManager&);

    /** With "windowsDoubleClick" on, the name, " - Double-click to edit", then the help key. */
    juce::String getTooltip() override;

    /** Selects as usual; a click that leaves the tile selected goes to the editor window. */
    void userPressedMouse (const juce::MouseEvent&) override;
};

//==============================================================================
/** The fader of a volume-and-pan tile: it shows its own plug-in and moves every selected
    volume-and-pan plug-in, keeping their differences.
*/
class VolPanComp  : public VolumeAndPanControl
{
public:
    explicit VolPanComp (quorvelle_engine::VolumeAndPanFilter&);

    void setVolumeFaderPosition (float position) override;
    void resetToDefault() override;
    void setPan (float pan) override;

    /** Sets the level of the selection (or of the own plug-in when nothing is selected). */
    void setVolumeDb (float dB);

    quorvelle_engine::VolumeAndPanFilter& filter;
};

/** A tile with a live fader inside the block instead of a name: every change of the
    plug-in repaints the whole tile when its enabled state changed, and always the fader.
*/
class FaderFilterComponent  : public FilterComponent
{
public:
    /** The tile owns the control; rightMargin is what the block keeps free at its right. */
    FaderFilterComponent (quorvelle_engine::AudioFilter&, quorvelle_engine::SelectionManager&,
                          const juce::Colour& blockColour, std::unique_ptr<juce::Component> control, int rightMargin);

    void resized() override;
    void selectableChanged() override;

protected:
    const std::unique_ptr<juce::Component> control;

private:
    const int rightMargin;
    bool lastEnabled = false;
};

/** A volume-and-pan plug-in's tile: a live fader and pan control instead of a name. */
class VolumeAndPanFilterComponent  : public FaderFilterComponent
{
public:
    VolumeAndPanFilterComponent (quorvelle_engine::VolumeAndPanFilter&, quorvelle_engine::SelectionManager&);

    VolumeAndPanControl* getVolumeControl() const noexcept override   { return static_cast<VolPanComp*> (control.get()); }
};

/** The fader of a VCA tile (no pan). */
class VcaComp  : public VolumeControlComponent
{
public:
    explicit VcaComp (quorvelle_engine::VcaFilter&);

    void setVolumeFaderPosition (float position) override;
    float getVolumeFaderPosition (bool forEditing) override;
    void resetToDefault() override;
    juce::String getVolumeText() override;
    void setPan (float) override                            {}
    float getPan (bool) override                            { return 0.0f; }
    juce::String getVolumeTooltip() override;
    juce::String getPanTooltip() override                   { return {}; }
    bool acceptsMouseWheel() override;
    juce::Colour getControlColour() override;

    quorvelle_engine::VcaFilter& filter;
};

/** A VCA plug-in's tile: a live fader. */
class VcaFilterComponent  : public FaderFilterComponent
{
public:
    VcaFilterComponent (quorvelle_engine::VcaFilter&, quorvelle_engine::SelectionManager&);

    VcaComp& getVcaControl() noexcept                       { return static_cast<VcaComp&> (*control); }
};

//==============================================================================
/** A rack plug-in's tile: its menu selects an inner plug-in or dissolves the rack; a
    click opens the rack's editor window as an external plug-in's tile does.
*/
class RackFilterComponent  : public TextOnlyFilterComponent
{
public:
    RackFilterComponent (quorvelle_engine::RackFilter&, quorvelle_engine::SelectionManager&);

    static constexpr int selectInnerBase = 0x123400, replaceWithPluginsItem = 0x123465;

    void showPopupMenu (juce::PopupMenu&) override;
    void handleMenuResult (int) override;
    bool shouldFillBackground() override                    { return true; }
    void userPressedMouse (const juce::MouseEvent&) override;
};

/** An aux send's tile: MIDI-learnable. */
class AuxFilterComponent  : public TextOnlyFilterComponent,
                            public MidiLearnOverlay
{
public:
    AuxFilterComponent (quorvelle_engine::AudioFilter&, quorvelle_engine::SelectionManager&);

    void paintOverChildren (juce::Graphics&) override;
    quorvelle_engine::Track* getTrack() const override      { return ownerTrack; }
    juce::String getMidiAssignableDescription() const override;
};

//==============================================================================
/** A level meter's tile: a live meter in a frame. */
class LevelMeterFilterComp  : public FilterComponent
{
public:
    LevelMeterFilterComp (quorvelle_engine::LevelMeterFilter&, quorvelle_engine::SelectionManager&);
    ~LevelMeterFilterComp() override;

    LevelMeterComponent* getMeter() const noexcept override  { return meter.get(); }
    FramedComponent& getFrame() noexcept                     { return *frame; }

    void showPopupMenu (juce::PopupMenu&) override;
    void handleMenuResult (int) override;
    void resized() override;
    void selectableChanged() override;

    /** A left click on the meter clears its overload lights, as a click on any meter
        does, before the tile takes the click.
    */
    void mouseDown (const juce::MouseEvent&) override;

    /** The meter takes the colour scheme's meter colour again. */
    void lookAndFeelChanged() override;

private:
    std::unique_ptr<FramedComponent> frame;
    std::unique_ptr<LevelMeterComponent> meter;
};

/** A freeze point's tile: a freeze icon that brightens while its track is frozen. */
class FreezePointFilterComponent  : public FilterComponent
{
public:
    FreezePointFilterComponent (quorvelle_engine::FreezePointFilter&, quorvelle_engine::SelectionManager&);

    /** Whether the freeze point's track is an audio track frozen individually. */
    bool isTrackFrozen() const;

    void paintOverChildren (juce::Graphics&) override;

    /** The freeze icon of the predefined graphics. */
    static const juce::Path& getFreezeIcon();
};

/** An equaliser's tile: its frequency response. */
class EqComponent  : public FilterComponent
{
public:
    EqComponent (quorvelle_engine::EqualiserFilter&, quorvelle_engine::SelectionManager&);

    /** The response in a 100 × 100 space, ±18 dB with 0 dB at half height. */
    static juce::Path createCurve (const std::function<float (float)>& gainDbAtFrequency);

    bool isCurveStale() const noexcept                      { return curveStale; }

    void paintOverChildren (juce::Graphics&) override;
    void selectableChanged() override;

private:
    juce::Path curve;
    bool curveStale = true;
};

/** An audio or MIDI patch bay's tile: two crossing arrows. */
class PatchBayFilterComponent  : public FilterComponent
{
public:
    PatchBayFilterComponent (quorvelle_engine::AudioFilter&, quorvelle_engine::SelectionManager&);

    void paintOverChildren (juce::Graphics&) override;
};
