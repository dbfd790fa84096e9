// The equaliser editor's values of the common band-editor design.
#include "quorvelle_EqualiserAudioProcessorEditor.h"
#include "../editor/quorvelle_ResizableAudioProcessorEditor.h"

namespace quorvelle
{

namespace
{
    // Supplies what the shared band editor needs for the equaliser: a design, the display filters,
    // the band editor with its curve colours, and the controls of the global and band popups. The
    // base class is constructed first, from the design and the filters; the constructor body then
    // builds the band editor on those filters and hands it to finishBuilding. Controls are tied to
    // parameters by index, so they must follow the processor's parameter order.
    MultiBandEffectEditor::Design equaliserDesign()
    {
        MultiBandEffectEditor::Design d;
        d.numBands = EqualiserAudioProcessor::numBands;
        d.globalPopupWidth = 288;
        d.globalSections = { EqualiserAudioProcessor::outputGainIndex, EqualiserAudioProcessor::soloBandIndex,
                             EqualiserAudioProcessor::soloGainIndex, EqualiserAudioProcessor::analyserModeIndex };
        d.globalColumns = 3;
        d.scopesAboveFrequencyLabels = true;
        d.switchDisables = false;
        return d;
    }
}

EqualiserAudioProcessorEditor::EqualiserAudioProcessorEditor (EqualiserAudioProcessor& p)
    : MultiBandEffectEditor (p, p.analysers, std::make_unique<EqualiserFilterCollection> (p), equaliserDesign()),
      equaliser (p)
{
    auto editor = std::make_unique<EQMultipleFilterEditor> (p, *displayFilters, createSetups (5, {}));

    // The overall curve: a light line over a grey fill while highlighted.
    auto& curve = editor->overall->graph.curve;
    const auto grey = juce::Colour (0xffcccccc).withSaturation (0.05f);
    curve.strokeColourHighlighted = grey;
    curve.strokeColour = juce::Colours::black.withAlpha ((juce::uint8) 0x7f);
    // Alpha 0x99 is 153 of 255, a 60% fill; without the highlight the fill is fully transparent
    // and just the line remains.
    curve.fillColourHighlighted = grey.withAlpha ((juce::uint8) 0x99);
    curve.fillColour = juce::Colours::transparentBlack;
    curve.strokeHighlighted = { 2.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt };
    curve.strokeNormal = { 1.0f, juce::PathStrokeType::curved, juce::PathStrokeType::butt };

    // Taken before the move, because editor may already be empty when the other arguments are
    // evaluated. The object itself stays where it is, so the reference still holds.
    auto& selection = editor->selectedBand;
    finishBuilding (std::move (editor), selection, p.levelMeasurers, 700, 300);
}

EqualiserAudioProcessorEditor::~EqualiserAudioProcessorEditor() = default;

void EqualiserAudioProcessorEditor::addOutputMarks()
{
    // The marks attach to the last output meter, so the meters must exist by now.
    addAndMakeVisible (gainMarks.add (new GainMarks (outputMeters.getLast())));
}

void EqualiserAudioProcessorEditor::addGlobalControls (GlobalPopup& popup)
{
    // The solo band has no control here; it is set from the band menu or by double-clicking a
    // handle.
    addPopupKnob (popup, EqualiserAudioProcessor::outputGainIndex, {});
    addPopupKnob (popup, EqualiserAudioProcessor::soloGainIndex, {});
    addPopupChoice (popup, EqualiserAudioProcessor::analyserModeIndex, EqualiserAudioProcessor::getAnalyserModeNames(), {});
}

void EqualiserAudioProcessorEditor::addBandControls (BandsPopup& popup)
{
    // Band 2 starts at parameter 12, so its knobs are 13, 14 and 15 and its shape choice 16. State
    // (12) and slope (17) get no control here.
    const int b = popup.bandIndex;
    addPopupKnob (popup, 6 * b + 1, "Frequency");
    addPopupKnob (popup, 6 * b + 2, "Gain");
    addPopupKnob (popup, 6 * b + 3, "Q");
    addPopupChoice (popup, 6 * b + 4, getFilterShapeNames(), "Shape");
}

//==============================================================================
juce::AudioProcessorEditor* EqualiserAudioProcessor::createEditor()
{
    auto* editor = new EqualiserAudioProcessorEditor (*this);

    // A fixed-size editor is returned as it is; otherwise the resizable wrapper around it is. The
    // caller owns the returned component.
    if (isEditorFixedSize())
        return editor;

    return new ResizableAudioProcessorEditor (editor, false);
}

} // namespace quorvelle
