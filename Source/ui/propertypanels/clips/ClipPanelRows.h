// Custom rows of the clip panels: the channel chooser of an audio clip and the
// time-signature row of its loop page.
#pragma once

#include "../../properties/PropertyComp.h"
#include "../../widgets/StandardButton.h"

namespace quorvelle_engine { class AudioClipBase; }

//==============================================================================
/** Two buttons, "Left Ch" and "Right Ch", lit while the clip plays that channel of its
    source file; a click switches the channel (the clip never plays neither).
*/
class ChannelChooserComponent  : public LabeledPropertyComp,
                                 private juce::Button::Listener
{
public:
    explicit ChannelChooserComponent (const quorvelle_engine::SelectableList&);
    ~ChannelChooserComponent() override;

    void resized() override;
    void refresh() override;

    StandardButton leftButton, rightButton;

private:
    void buttonClicked (juce::Button*) override;

    quorvelle_engine::AudioClipBase* clip = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChannelChooserComponent)
};

//==============================================================================
/** The "Time Signature" row: numerator, "/" and denominator in three cells; a click on a
    number pops up its choices, and the row writes "numerator/denominator".
*/
class TimeSigComp  : public LabeledPropertyComp
{
public:
    explicit TimeSigComp (const quorvelle_engine::SelectableList&);

    /** The three cells right of the label: numerator, separator and denominator. */
    struct Cells { juce::Rectangle<int> numerator, separator, denominator; };
    Cells getCells() const;

    juce::String getTooltip() override      { return tooltipText; }

    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void refresh() override;

    /** The integer a text starts with (spaces skipped, an optional sign); 0 for none. */
    static int readLeadingInt (const juce::String&);

    int numerator = 0, denominator = 0;
    juce::String tooltipText;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TimeSigComp)
};
