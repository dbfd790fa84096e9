// Size limits, layout and the stored size of the resizable editor frame.
#include "quorvelle_ResizableAudioProcessorEditor.h"

namespace quorvelle
{

ResizableAudioProcessorEditor::ResizableAudioProcessorEditor (QuorvelleAudioProcessorEditor* content, bool scale)
    : QuorvelleAudioProcessorEditor (content->processor),
      contentEditor (content), scaleContent (scale),
      initialContentWidth (content->getWidth()), initialContentHeight (content->getHeight())
{
    addAndMakeVisible (*contentEditor);
    resizer = std::make_unique<juce::ResizableCornerComponent> (this, &constrainer);
    addAndMakeVisible (*resizer);
    constrainer.setSizeLimits (670, 270, 1200, 800);

    auto& state = processor.parameterState.state;

    onResize = [&state] (int w, int h)
    {
        // A property that already holds the value sends no change message.
        state.setProperty (EffectIds::uiWidth, w, nullptr);
        state.setProperty (EffectIds::uiHeight, h, nullptr);
    };

    // A stored size comes with the plug-in's state from outside: it is held within the
    // limits the grip has, so that a damaged state cannot open an editor too small to use.
    if (state.hasProperty (EffectIds::uiWidth) && state.hasProperty (EffectIds::uiHeight))
        setBounds (getX(), getY(),
                   juce::jlimit (constrainer.getMinimumWidth(), constrainer.getMaximumWidth(), (int) state[EffectIds::uiWidth]),
                   juce::jlimit (constrainer.getMinimumHeight(), constrainer.getMaximumHeight(), (int) state[EffectIds::uiHeight]));
    else
        setBounds (getX(), getY(), initialContentWidth, initialContentHeight);
}

ResizableAudioProcessorEditor::~ResizableAudioProcessorEditor()
{
    onResize = nullptr;
    resizer.reset();
    contentEditor.reset();
}

void ResizableAudioProcessorEditor::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::black);
}

void ResizableAudioProcessorEditor::resized()
{
    const int w = getWidth(), h = getHeight();
    juce::AffineTransform t;

    if (scaleContent && initialContentWidth != 0 && initialContentHeight != 0)
        t = juce::AffineTransform::scale ((float) w / (float) initialContentWidth, (float) h / (float) initialContentHeight);

    if (contentEditor != nullptr)
    {
        contentEditor->setTransform (t);
        contentEditor->setBounds (juce::Rectangle<float> (0.0f, 0.0f, (float) w, (float) h)
                                      .transformedBy (t.inverted()).getSmallestIntegerContainer());
    }

    if (resizer != nullptr)
    {
        const int s = juce::jmin (w, 15), u = juce::jmin (h, 15);
        resizer->setBounds (w - s, h - u, s, u);
    }

    if (onResize)
        onResize (w, h);
}

} // namespace quorvelle
