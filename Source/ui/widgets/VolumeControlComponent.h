// The small volume fader with an optional pan strip, which turns mouse gestures into
// calls of an interface that each use binds to its own model, and its binding to a
// volume-and-pan plug-in.
#pragma once

#include "FloatingControls.h"
#include <ui/MidiLearnComponents.h>

namespace quorvelle_engine { class VolumeAndPanFilter; }

/** A volume fader with a value text and, optionally, a pan strip above it. Volumes
    pass as fader positions (dB = 20 ln (p) + 6), pans from -1 to 1. A press opens a
    floating pop-up in which the value is dragged.
*/
class VolumeControlComponent  : public juce::Component,
                                public juce::TooltipClient
{
public:
    explicit VolumeControlComponent (bool hasPan);
    ~VolumeControlComponent() override;

    /** Applies a fader position; the implementation limits it. */
    virtual void setVolumeFaderPosition (float position) = 0;

    /** The current position; forEditing is true when it is read in order to change it. */
    virtual float getVolumeFaderPosition (bool forEditing) = 0;

    /** Sets the model's volume to its default. */
    virtual void resetToDefault() = 0;

    /** The value text beside the fader. */
    virtual juce::String getVolumeText() = 0;

    virtual void setPan (float pan) = 0;
    virtual float getPan (bool forEditing) = 0;
    virtual juce::String getVolumeTooltip() = 0;
    virtual juce::String getPanTooltip() = 0;

    /** Whether the mouse wheel changes the value. */
    virtual bool acceptsMouseWheel() = 0;

    virtual juce::Colour getControlColour() = 0;

    /** Called on every press; by default a press selects an unselected parent tile. */
    virtual void selectOnMouseDown (const juce::MouseEvent&);

    juce::String getTooltip() override      { return getVolumeTooltip(); }

    class PanComp;
    class FloatingVol;
    class FloatingPanControl;

    juce::Rectangle<int> getFaderArea() const noexcept    { return faderArea; }
    juce::Rectangle<int> getLabelArea() const noexcept    { return labelArea; }
    PanComp* getPanComp() const noexcept                  { return panComp.get(); }
    juce::Component* getVolumePopup() const noexcept      { return volumePopup.get(); }
    juce::Component* getPanPopup() const noexcept         { return panPopup.get(); }

    void resized() override;
    bool hitTest (int x, int y) override;
    void paint (juce::Graphics&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;

    /** Deletes the pop-ups that are still open. */
    void deletePopups();

private:
    void openVolumePopup (const juce::MouseEvent&);

    std::unique_ptr<PanComp> panComp;
    juce::WeakReference<juce::Component> volumePopup, panPopup;
    juce::Rectangle<int> faderArea, labelArea;
    bool popupShown = false;

    friend class PanComp;
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VolumeControlComponent)
};

/** The pan strip of a volume control. */
class VolumeControlComponent::PanComp  : public juce::Component,
                                         public juce::TooltipClient
{
public:
    explicit PanComp (VolumeControlComponent& owner);

    juce::String getTooltip() override      { return owner.getPanTooltip(); }

    void paint (juce::Graphics&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;

private:
    VolumeControlComponent& owner;
};

/** The volume pop-up bound to a volume control. */
class VolumeControlComponent::FloatingVol  : public FloatingVolumeControl
{
public:
    explicit FloatingVol (VolumeControlComponent& o) : FloatingVolumeControl (300), owner (&o) {}

    void setValue (float v) override;
    float getValue() override;
    void mouseDown (const juce::MouseEvent&) override;

private:
    juce::Component::SafePointer<VolumeControlComponent> owner;
};

/** The pan pop-up bound to a volume control. */
class VolumeControlComponent::FloatingPanControl  : public FloatingHorizontalPopupDragger
{
public:
    explicit FloatingPanControl (VolumeControlComponent& o) : owner (&o)    { bipolar = true; }

    double getValue() override;
    void setValue (double v) override;
    juce::String getText() override;

private:
    juce::Component::SafePointer<VolumeControlComponent> owner;
};

//==============================================================================
/** The volume control of a volume-and-pan plug-in (a track's fader): it changes the
    plug-in's volume and pan through the edit's undo manager. It is MIDI-learnable: its
    choices are the volume and the pan of its track's fader channel.
*/
class VolumeAndPanControl  : public VolumeControlComponent,
                             public MidiLearnOverlay
{
public:
    VolumeAndPanControl (quorvelle_engine::VolumeAndPanFilter&, bool hasPan);

    void setVolumeFaderPosition (float position) override;
    float getVolumeFaderPosition (bool forEditing) override;
    void resetToDefault() override;
    juce::String getVolumeText() override;
    void setPan (float pan) override;
    float getPan (bool forEditing) override;
    juce::String getVolumeTooltip() override;
    juce::String getPanTooltip() override;
    bool acceptsMouseWheel() override          { return true; }
    juce::Colour getControlColour() override;

    /** The plug-in's track. */
    quorvelle_engine::Track* getTrack() const override;

    /** The track prefix, then "Vol/Pan". */
    juce::String getMidiAssignableDescription() const override;

    /** The learn overlay over the whole control, pan strip included. */
    void paintOverChildren (juce::Graphics&) override;

    /** The choices' action ids (plus the fader index of the track). */
    static constexpr int volumeActionID = 1800, panActionID = 1700;

private:
    juce::ReferenceCountedObjectPtr<quorvelle_engine::VolumeAndPanFilter> filter;
};
