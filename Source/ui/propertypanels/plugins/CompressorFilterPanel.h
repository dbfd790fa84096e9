// The compressor's panel: its sliders, side-chain rows and a transfer-curve display whose
// two handles set the threshold and the ratio.
#pragma once

#include "AudioFilterBaseSelectableClass.h"

namespace quorvelle_engine { class CompressorFilter; }

class CompressorFilterSelectableClass  : public AudioFilterBaseSelectableClass
{
public:
    UIPropertySet createPropertySet (const quorvelle_engine::SelectableList&) override;
    void setProperty (const SetPropertyParams&) override;
    juce::var getProperty (const GetPropertyParams&) override;

    /** The transfer curve: input level left to right, output bottom to top, a 1:1 line up
        to the threshold and a line of the ratio's slope above it. The knee handle sets
        the threshold, the end handle the ratio.
    */
    class CompressorComp  : public PropertyComp
    {
    public:
        CompressorComp (quorvelle_engine::CompressorFilter&, const quorvelle_engine::SelectableList&);

        void mouseDown (const juce::MouseEvent&) override;
        void mouseDrag (const juce::MouseEvent&) override;
        void paint (juce::Graphics&) override;
        void resized() override;
        void refresh() override;

        juce::Point<float> getKnee() const noexcept     { return knee; }
        juce::Point<float> getEnd() const noexcept      { return end; }

    private:
        quorvelle_engine::CompressorFilter& compressor;
        juce::Point<float> knee, end;
        bool kneeGrabbed = false, endGrabbed = false;
        float endYAtPress = 0.0f;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CompressorComp)
    };
};
