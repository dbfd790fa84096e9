// The crossover editor's values of the common band-editor design, its meter grid and
// its slope boxes.
#include "quorvelle_CrossoverAudioProcessorEditor.h"
#include "quorvelle_EqualiserAudioProcessor.h"

namespace quorvelle
{

namespace
{
    // A free function, because its result goes to the base class constructor before the editor's
    // own members exist.
    MultiBandEffectEditor::Design crossoverDesign()
    {
        MultiBandEffectEditor::Design d;
        d.numBands = CrossoverAudioProcessor::numBands;
        d.globalPopupWidth = 200;
        d.globalSections = { CrossoverAudioProcessor::outputGainIndex, CrossoverAudioProcessor::analyserModeIndex };
        d.globalColumns = 2;
        d.scopesAboveFrequencyLabels = false;
        d.switchDisables = true;
        return d;
    }
}

CrossoverAudioProcessorEditor::CrossoverAudioProcessorEditor (CrossoverAudioProcessor& p)
    : MultiBandEffectEditor (p, p.analysers, std::make_unique<CrossoverFilterCollection> (p), crossoverDesign()),
      crossover (p)
{
    auto editor = std::make_unique<CrossoverMultipleFilterEditor> (p, *displayFilters, createSetups (6, { bandPass }));
    // Taken before the move, which leaves the local pointer empty. The reference stays good, as
    // only ownership of the object changes hands.
    auto& selection = editor->selectedBand;
    finishBuilding (std::move (editor), selection, p.levelMeasurers, 1000, 600);
}

CrossoverAudioProcessorEditor::~CrossoverAudioProcessorEditor() = default;

void CrossoverAudioProcessorEditor::addOutputMarks()
{
    const int n = outputMeters.size();

    // Picks one meter from each row of the grid: 0, 2 and 5 of six meters, or 0, 1 and 2 of three.
    for (int m : { 0, (n - 1) / 2, n - 1 })
        addAndMakeVisible (gainMarks.add (new GainMarks (outputMeters[m], { -10.0f, -30.0f, -50.0f })));
}

// Cuts columns off the right end of the free width r and leaves the remainder in r for the caller.
// With r at 100 and six meters, the right column starts at 88, the left one at 74 and the marks at
// 47, which is also the final r.
void CrossoverAudioProcessorEditor::layoutOutputMeters (int& r, int T, int A)
{
    const int w1 = juce::jmin (r, 14);
    r -= w1;
    const int rightX = r + 2;

    // Three equal rows below a margin of 10, any remainder of the division staying free at the
    // bottom. An A of 316 gives rows of 100 with meters 96 high; a very small A gives heights of
    // 0, not negative ones.
    const int h = juce::jmax (0, A - 16), third = h / 3;
    const int h1 = juce::jmin (h, third), h2 = juce::jmin (h - h1, third), h3 = juce::jmin (h - h1 - h2, third);
    const int rowY[] = { T + 10, T + 10 + h1, T + 10 + h1 + h2 };
    const int rowH[] = { h1, h2, h3 };

    auto place = [&] (int meter, int x, int width, int row)
    {
        if (auto* m = outputMeters[meter])
            m->setBounds (x, rowY[row], width, juce::jmax (0, rowH[row] - 4));
    };

    if (outputMeters.size() == 6)
    {
        // Odd meters go in the right column and even ones in the left, so a row holds meters 2 *
        // row and 2 * row + 1, the numbering the processor uses for a band's two outputs.
        for (int row = 0; row < 3; ++row)
            place (2 * row + 1, rightX, juce::jmax (0, w1 - 4), row);

        const int w2 = juce::jmin (r, 14);

        for (int row = 0; row < 3; ++row)
            place (2 * row, rightX - w2, juce::jmax (0, w2 - 4), row);

        r -= w2;
    }
    else
    {
        for (int row = 0; row < 3; ++row)
            place (row, rightX, juce::jmax (0, w1 - 4), row);
    }

    const int w = juce::jmin (r, 25);
    r -= w;

    // These marks share one rectangle over the full height; entry 0 is not placed here.
    for (int i = 1; i < gainMarks.size(); ++i)
        gainMarks[i]->setBounds (r, T, w, A);
}

void CrossoverAudioProcessorEditor::addGlobalControls (GlobalPopup& popup)
{
    addPopupKnob (popup, CrossoverAudioProcessor::outputGainIndex, {});
    addPopupChoice (popup, CrossoverAudioProcessor::analyserModeIndex, EqualiserAudioProcessor::getAnalyserModeNames(), {});
}

// Parameters are addressed as 6 * band + field, so band index 1 uses 7, 8, 9 and 11. State and
// Shape, fields 0 and 4, get no control here.
void CrossoverAudioProcessorEditor::addBandControls (BandsPopup& popup)
{
    const int b = popup.bandIndex;
    addPopupKnob (popup, 6 * b + 1, "Frequency");
    addPopupKnob (popup, 6 * b + 2, "Gain");
    addPopupKnob (popup, 6 * b + 3, "Q");

    auto* box = new juce::ComboBox (juce::String());
    box->setWantsKeyboardFocus (false);
    const auto texts = getSlopeTexts();

    for (int i = 0; i < texts.size(); ++i)
        box->addItem (texts[i], i + 1);

    addControlTo (popup, 6 * b + 5, box);

    // The label is looked up by its box, so this has to follow addControlTo.
    if (auto* label = getLabelFor (box))
    {
        label->setJustificationType (juce::Justification::centred);
        label->setText (TRANS ("Slope"), juce::dontSendNotification);
    }

    popup.slopeBox = box;
    box->addListener (&popup);
}

void CrossoverAudioProcessorEditor::bandSelected (int b)
{
    // An atomic store that the audio thread picks up with its next block; a value outside 0 to 2
    // stops the post feed there.
    crossover.analysedBand = b;
}

//==============================================================================
juce::AudioProcessorEditor* CrossoverAudioProcessor::createEditor()
{
    // The host side that asks for the editor takes ownership of it, as JUCE prescribes.
    return new CrossoverAudioProcessorEditor (*this);
}

} // namespace quorvelle
