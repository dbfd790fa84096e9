// The items of key changes and time signatures on the tempo track: a thin line at the
// start with the key name, or the two numbers of the time signature, beside it. Dragging
// one moves every selected key change and time signature by the same number of beats.
#pragma once

#include "TrackItemComponent.h"

#include <quorvelle_engine/model/automation/quorvelle_PitchSequence.h>
#include <quorvelle_engine/model/automation/quorvelle_TempoSequence.h>

//==============================================================================
class PitchSettingStrip  : public DraggableTrackItemComponent,
                           public juce::TooltipClient
{
public:
    PitchSettingStrip (quorvelle_engine::PitchSetting&, quorvelle_engine::SelectionManager&);
    ~PitchSettingStrip() override;

    /** The key name of a pitch (pitch class, no octave); empty outside 0 .. 127. */
    static juce::String getKeyText (int pitch);

    void paint (juce::Graphics&) override;
    juce::String getTooltip() override;
    void editIsBeingDeleted() override;

private:
    quorvelle_engine::PitchSetting* pitchSetting;
    quorvelle_engine::PitchSetting::Ptr pitchSettingRef;
};

//==============================================================================
class TimeSigStrip  : public DraggableTrackItemComponent,
                      public juce::TooltipClient
{
public:
    TimeSigStrip (quorvelle_engine::TimeSigSetting&, quorvelle_engine::SelectionManager&);
    ~TimeSigStrip() override;

    /** The numerator above the denominator. */
    static juce::String getTimeSigText (int numerator, int denominator);

    void paint (juce::Graphics&) override;
    juce::String getTooltip() override;
    void editIsBeingDeleted() override;

private:
    quorvelle_engine::TimeSigSetting::Ptr timeSigSetting;
};

//==============================================================================
namespace PitchAndTimeSigStripPainting
{
    /** The line at the start and the text beside it, in red while selected. */
    void paintSettingStrip (juce::Graphics&, juce::Component&, bool selected, const juce::String& text,
                            float fontHeight, juce::Justification);
}
