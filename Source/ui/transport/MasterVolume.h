// The master section of the transport: the master volume and pan control in a selectable
// box, and the master output level meter.
#pragma once

#include "../MidiLearnComponents.h"
#include "../widgets/LevelMeterComponent.h"
#include "../widgets/VolumeControlComponent.h"

#include <quorvelle_engine/model/automation/quorvelle_AutomationDragDropTarget.h>
#include <quorvelle_engine/selection/quorvelle_Selectable.h>

#include <quorvelle_engine/plugins/quorvelle_AudioFilter.h>

namespace quorvelle_engine { class Edit; class VolumeAndPanFilter; }

//==============================================================================
/** The box around the master volume control: selecting it shows the master level
    properties; automation sources dropped on it connect to the master volume or pan.
*/
class MasterVolumeHolder  : public juce::Component,
                            public quorvelle_engine::Selectable,
                            public juce::TooltipClient,
                            public quorvelle_engine::AutomationDragDropTarget,
                            public quorvelle_engine::SelectableListener
{
public:
    explicit MasterVolumeHolder (quorvelle_engine::Edit&);
    ~MasterVolumeHolder() override;

    class MasterVolume;

    /** The edit's master volume plug-in. */
    quorvelle_engine::VolumeAndPanFilter& getMasterFilter() const;

    /** Selects the holder in the selection manager of the nearest component above that
        has one; nothing without one.
    */
    void selectInNearestManager();

    juce::String getTooltip() override;
    bool hasAnAutomatableParameter() override       { return true; }
    quorvelle_engine::AutomatableParameter::Ptr getAssociatedParameter() override;
    void selectableObjectChanged (quorvelle_engine::Selectable*) override;
    void selectableObjectDeleted (quorvelle_engine::Selectable*) override {}
    juce::String getSelectableDescription() override;
    void selectionStateChanged (bool) override;

    void resized() override;
    void mouseDown (const juce::MouseEvent&) override;
    void paintOverChildren (juce::Graphics&) override;

    std::unique_ptr<MasterVolume> volumeControl;
    quorvelle_engine::Edit& edit;
    bool selected = false;

    /** The fader position of 0 dB. */
    static constexpr float zeroDbPosition = 0.7408182f;

    /** 20 × ln (position) + 6, -100 for a position of 0 or below. */
    static double positionToDb (double position);

    /** The level text of a fader position with that many decimals; a level that shows as
        zero reads "+0…0 dB", never with a minus sign.
    */
    static juce::String getLevelText (double position, int decimals);

private:
    juce::ReferenceCountedObjectPtr<quorvelle_engine::VolumeAndPanFilter> masterFilter;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MasterVolumeHolder)
};

//==============================================================================
/** The master fader and pan, on the master volume plug-in's parameters; learnable as
    "Master Volume" and "Master Pan".
*/
class MasterVolumeHolder::MasterVolume  : public VolumeControlComponent,
                                          public MidiLearnOverlay
{
public:
    MasterVolume (MasterVolumeHolder&, quorvelle_engine::Edit&);

    void setVolumeFaderPosition (float position) override;
    float getVolumeFaderPosition (bool forEditing) override;
    void resetToDefault() override;
    juce::String getVolumeText() override;
    void setPan (float pan) override;
    float getPan (bool forEditing) override;
    juce::String getVolumeTooltip() override;
    juce::String getPanTooltip() override;
    bool acceptsMouseWheel() override               { return true; }
    juce::Colour getControlColour() override;
    void selectOnMouseDown (const juce::MouseEvent&) override;
    juce::String getMidiAssignableDescription() const override;
    void paintOverChildren (juce::Graphics&) override;

    MasterVolumeHolder& holder;
    quorvelle_engine::Edit& edit;
};

//==============================================================================
/** The master output meter; when the playback context goes it polls every millisecond
    for the next one, which the transport panel then gives a meter of its own.
*/
class MasterLevelMeter  : public LevelMeterComponent,
                          private juce::Timer
{
public:
    explicit MasterLevelMeter (quorvelle_engine::LevelMeasurer&);

    void measurerDeleted() override;
    void mouseDown (const juce::MouseEvent&) override;
    void lookAndFeelChanged() override;

private:
    void timerCallback() override;
};
