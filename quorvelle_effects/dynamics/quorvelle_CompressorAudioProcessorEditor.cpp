// Building and laying out the compressor's editor, and its filter button's rules.
#include "quorvelle_CompressorAudioProcessorEditor.h"
#include "../delays/quorvelle_TapSlider.h"
#include "../editor/quorvelle_ParamButton.h"
#include "../framework/quorvelle_ParameterControls.h"
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>

namespace quorvelle
{

using Index = CompressorAudioProcessor::Index;

// Builds the compressor's controls, ties them to the processor's parameters and places them by
// hand in resized(). The constructor makes a knob, box or button for the parameters, then the
// filter button, the enabling rules and the meter strip, which reads the processor's meters
// through callbacks. Two Values mirror the sidechain trigger and the filter state: clicks write to
// them, and valueChanged() brings the button's look and the filter's dependence on the trigger
// into line, whoever made the change. The metering flag is raised on construction and lowered on
// destruction, as the audio code fills the meters only while it is set.
CompressorAudioProcessorEditor::CompressorAudioProcessorEditor (CompressorAudioProcessor& p)
    : QuorvelleAudioProcessorEditor (p), compressor (p)
{
    titlebar = std::make_unique<QuorvelleAudioProcessorEditorTitlebar> (p);
    addAndMakeVisible (*titlebar);
    p.dynamics.meteringEnabled = true;

    for (int i = 0; i < p.getParameters().size(); ++i)
    {
        switch (i)
        {
            // These parameters get no knob. Most are switched by the buttons made from the table
            // below; the limit value goes to the strip, and the filter state belongs to
            // filterButton.
            case Index::dynamicsModeIndex: case Index::limitIndex: case Index::useSidechainIndex:
            case Index::monitorSidechainIndex: case Index::softClipIndex: case Index::rmsPeakIndex:
            case Index::maxSumDetectIndex: case Index::autoMakeUpGainIndex: case Index::filterStateIndex:
                break;

            case Index::filterShapeIndex:
            {
                auto [box, attachment] = createParameterComboBox (p, i, { "Low Pass", "Low Shelf", "Peak Notch", "Band Pass",
                                                                          "Band Stop", "High Shelf", "High Pass" });
                addControlToSection (i, std::move (box), std::move (attachment), false, false);
                break;
            }

            default:
                addParameterSlider (i);
                break;
        }
    }

    struct Button { const char* text; int index; float onValue; bool toggles; };
    // Two entries with the same index form a pair of choices: "Compressor" stands for 0 and
    // "Expander" for 1 of one parameter. An entry that toggles is a single on/off button. The
    // order within a pair matters too, since resized() stacks the buttons as their section lists
    // them.
    const Button buttons[] = { { "Compressor", Index::dynamicsModeIndex, 0.0f, false }, { "Expander", Index::dynamicsModeIndex, 1.0f, false },
                               { "Sidechain", Index::useSidechainIndex, 1.0f, true }, { "Monitor", Index::monitorSidechainIndex, 1.0f, true },
                               { "RMS", Index::rmsPeakIndex, 0.0f, false }, { "Peak", Index::rmsPeakIndex, 1.0f, false },
                               { "Max", Index::maxSumDetectIndex, 0.0f, false }, { "Sum", Index::maxSumDetectIndex, 1.0f, false },
                               { "Auto makeup", Index::autoMakeUpGainIndex, 1.0f, true }, { "Soft clip", Index::softClipIndex, 1.0f, true } };

    for (auto& b : buttons)
        addControl (b.index, new ParamButton (TRANS(b.text), {}, false, p, b.index, b.onValue, b.toggles), false, false);

    filterButton = std::make_unique<IconButton> (TRANS("Filter"), juce::Path(), false);
    // A click must not flip the button by itself, because with the trigger off it only brings up
    // the bubble. Its lit state comes from the filter parameter through valueChanged().
    filterButton->setClickingTogglesState (false);
    addAndMakeVisible (*filterButton);
    filterButton->addListener (this);

    filterStateValue.referTo (parameterValue (p.parameterState, "filterState"));
    useSidechainValue.referTo (parameterValue (p.parameterState, "useSidechain"));
    filterStateValue.addListener (this);
    useSidechainValue.addListener (this);
    // Adding a listener does not report the present value, so the first state is set by hand.
    filterButton->setToggleState ((float) filterStateValue.getValue() > 0.5f, juce::dontSendNotification);

    // The clip threshold follows the soft clip; the filter's controls follow the filter.
    auto follow = [this, &p] (int index, const char* identifier)
    {
        const auto value = parameterValue (p.parameterState, identifier);

        // The label and the readout are separate components and have to be enabled along with
        // their control; either may be missing.
        for (auto* c : getSectionComponents (index))
        {
            enableManager.addComponent (*c, value);

            if (auto* label = getLabelFor (c))     enableManager.addComponent (*label, value);
            if (auto* readout = getReadoutFor (c)) enableManager.addComponent (*readout, value);
        }
    };

    follow (Index::softClipThresholdIndex, "softClip");

    for (int i : { (int) Index::filterShapeIndex, (int) Index::filterFrequencyIndex, (int) Index::filterQIndex, (int) Index::filterGainIndex })
        follow (i, "filterState");

    auto* fx = &p;
    // Meters 0 and 1 are the inputs, 2 and 3 the outputs, 4 the sidechain. The clamp keeps each
    // callback within its own pair: an input index of 2 reads meter 1 and not the first output.
    strip.build (*this, p.getMainBusNumInputChannels(), p.getMainBusNumOutputChannels(),
                 [fx] (int j) { return fx->meters[juce::jmin (j, 1)].getLevel(); },
                 [fx] (int j) { return fx->meters[2 + juce::jmin (j, 1)].getLevel(); },
                 p.dynamics, [fx] { return fx->meters[4].getLevel(); },
                 { parameterValue (p.parameterState, "dynamicsMode"), parameterValue (p.parameterState, "threshold"),
                   parameterValue (p.parameterState, "ratio"), parameterValue (p.parameterState, "softKnee"),
                   parameterValue (p.parameterState, "limit") },
                 { CompressorGraph::ParameterInfo::of (p.parameterState, "threshold"),
                   CompressorGraph::ParameterInfo::of (p.parameterState, "ratio"),
                   CompressorGraph::ParameterInfo::of (p.parameterState, "softKnee") });

    // Setting the size calls resized(), which uses the title bar, the sections, the filter button
    // and the strip, so it stays last.
    setSize (900, 460);
}

CompressorAudioProcessorEditor::~CompressorAudioProcessorEditor()
{
    compressor.dynamics.meteringEnabled = false;
    filterStateValue.removeListener (this);
    useSidechainValue.removeListener (this);
    // The processor has to forget its active editor before the JUCE base class is destroyed, which
    // asserts that this has happened.
    processor.editorBeingDeleted (this);
}

void CompressorAudioProcessorEditor::buttonClicked (juce::Button* b)
{
    if (b != filterButton.get())
        return;

    // Only the value is written here. The change comes back through valueChanged(), which lights
    // or dims the button.
    if ((float) useSidechainValue.getValue() > 0.5f)
        filterStateValue = (float) filterStateValue.getValue() > 0.5f ? 0.0f : 1.0f;
    else
        showFilterBubble();
}

void CompressorAudioProcessorEditor::showFilterBubble()
{
    // The editor's own bubble, in its scheme's text and colours, rather than the host's.
    filterBubble = std::make_unique<juce::BubbleMessageComponent> (150);
    // Added hidden, since showAt() makes it visible. A further click replaces the bubble held by
    // the pointer, which destroys the earlier one.
    addChildComponent (*filterBubble);
    filterBubble->setLookAndFeel (&getLookAndFeel());
    // The last argument keeps the bubble from deleting itself after use, because filterBubble owns
    // it; a second deletion would follow otherwise.
    filterBubble->showAt (filterButton.get(), tapBubbleText (*this, TRANS("Enable sidechain to use filter")), 2000, false, false);
}

void CompressorAudioProcessorEditor::valueChanged (juce::Value& v)
{
    // The sources are compared because JUCE may pass listeners a Value object other than the
    // member. When the trigger goes off with the filter on, writing 0 leads to another call, which
    // takes the first branch and updates the button.
    if (v.refersToSameSourceAs (filterStateValue))
        filterButton->setToggleState ((float) v.getValue() > 0.5f, juce::dontSendNotification);
    else if (v.refersToSameSourceAs (useSidechainValue) && (float) v.getValue() <= 0.5f && (float) filterStateValue.getValue() > 0.5f)
        filterStateValue = 0.0f;
}

void CompressorAudioProcessorEditor::resized()
{
    // Both lists are filled again below, so without clearing them each resize would leave the old
    // lines behind.
    separators.clear();
    minorSeparators.clear();
    QuorvelleAudioProcessorEditor::resized();

    const int w = getWidth(), h = getHeight();
    const int t = titlebar != nullptr ? titlebar->getHeight() : 0;
    const int c = juce::jmax (0, h - t);

    // The button column.
    const int d = juce::jmin (w, juce::roundToInt (juce::jmin (0.2 * w, 75.0)));
    const int r = w - d;
    // The column takes a fifth of the width but no more than 75 pixels: at 900 wide, d is 75 and r
    // is 825. The line sits on the column's last pixel, 74.
    separators.add ({ d - juce::jmin (d, 1), t, juce::jmin (d, 1), c });

    juce::Array<juce::Component*> column;

    for (int s : { (int) Index::dynamicsModeIndex, (int) Index::useSidechainIndex, (int) Index::monitorSidechainIndex,
                   (int) Index::rmsPeakIndex, (int) Index::maxSumDetectIndex })
        column.addArray (getSectionComponents (s));

    // Guards the division by the number of buttons.
    if (! column.isEmpty())
    {
        const int slot = c / column.size();
        const int bw = juce::jmin (d, 70), x = (d - bw) / 2;
        int y = t, rest = c;

        for (int i = 0; i < column.size(); ++i)
        {
            const int s = juce::jmin (slot, rest);
            const int bh = juce::jmin (rest, 46);
            // Each button is centred in its slot. With 460 pixels for eight buttons, a slot is 57
            // high, the button 46 and the offset above it 5; the 4 pixels left over stay at the
            // bottom.
            column[i]->setBounds (x, y + (s - bh) / 2, bw, bh);
            y += s;
            rest -= s;

            // The lines fall after the second, fourth and sixth buttons, which closes the mode,
            // sidechain and RMS/peak groups. The positions are fixed, so a button added to the
            // column would move the lines out of step with the groups.
            if (i == 1 || i == 3 || i == 5)
                minorSeparators.add ({ 0, y, d, juce::jmin (rest, 1) });
        }
    }

    // The upper band: input gain and lookahead, the strip, make-up gain.
    const int u = c - 240;
    // The 240 taken off u are the 130 of the knob row and the 110 of the bottom row. At 900 wide
    // both side areas are 225, which leaves the strip 825 - 225 - 225 = 375 pixels.
    const int q = juce::roundToInt (0.25 * w);
    const int a = juce::jmin (q, r);
    const int b = juce::jmin (q, r - a);

    auto first = [this] (int section) { auto list = getSectionComponents (section); return list.isEmpty() ? nullptr : list.getFirst(); };

    juce::Rectangle<int> upperLeft (d, t, a, u);
    layoutControl (first (Index::inputGainIndex), a / 2, upperLeft);
    layoutControl (first (Index::lookaheadIndex), a / 2, upperLeft);

    juce::Rectangle<int> upperRight (w - b, t, b, u);

    for (int s : { (int) Index::autoMakeUpGainIndex, (int) Index::makeUpGainIndex })
        if (auto* control = first (s))
            control->setBounds (layoutSliderWithLabels (control, b / 2, upperRight));

    strip.layout (d + a, t, r - a - b, u, true, (float) useSidechainValue.getValue() > 0.5f);

    // The envelope knobs.
    const int y1 = t + u;
    separators.add ({ d, y1, r, 1 });
    // Drawn on the last of the knob row's 130 pixels, so that the line stays inside the row.
    separators.add ({ d, y1 + 129, r, 1 });
    juce::Rectangle<int> knobRow (d, y1, r, 130);

    for (int s : { (int) Index::thresholdIndex, (int) Index::ratioIndex, (int) Index::attackIndex, (int) Index::holdIndex,
                   (int) Index::releaseIndex, (int) Index::softKneeIndex })
        layoutControl (first (s), r / 6, knobRow);

    // Soft clip and the sidechain filter; the filter button takes the filter state's column.
    const int y2 = y1 + 130;
    // Two of the seven columns belong to the soft clip, and the line closes them off from the
    // filter's five. Multiplying before dividing loses less to rounding: 1650 / 7 gives 235.
    const int v = juce::jmin (2 * r / 7, r);
    separators.add ({ d + v - juce::jmin (v, 1), y2, juce::jmin (v, 1), 110 });
    // The 98 pixels leave a margin of 6 above and below within the 110 of this row.
    juce::Rectangle<int> bottom (d, y2 + 6, juce::jmax (0, r), 98);

    // The filter state's section was given no control of its own, so filterButton, which is not
    // part of any section, is put in its place.
    for (int s : { (int) Index::softClipIndex, (int) Index::softClipThresholdIndex, (int) Index::filterStateIndex,
                   (int) Index::filterShapeIndex, (int) Index::filterFrequencyIndex, (int) Index::filterQIndex, (int) Index::filterGainIndex })
        layoutControl (s == Index::filterStateIndex ? filterButton.get() : first (s), r / 7, bottom);
}

} // namespace quorvelle
