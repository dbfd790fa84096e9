// Drawing, handles and level bands of the dynamics editors' transfer curve.
#include "quorvelle_CompressorGraph.h"
#include "../lookandfeel/quorvelle_PluginLookAndFeel.h"

namespace quorvelle
{

// Draws a compressor's transfer curve over a 60 dB plot and turns mouse moves on it into parameter
// changes. Five bound Values feed update(), which sets up the private core that supplies the curve
// and the ratio handle's height. A drag runs the other way: mouseDown() picks the handle and notes
// the knee, dragHandle() writes to the parameters, and the curve follows once the Values report
// the change. Handle number 2 stands for none, in the hit test and in the drag state. The timer
// turns measured levels into pixel positions for the two bands.
CompressorGraph::ParameterInfo CompressorGraph::ParameterInfo::of (juce::AudioProcessorValueTreeState& state,
                                                                   const juce::String& identifier)
{
    ParameterInfo info;

    if (auto* p = state.getParameter (identifier))
    {
        info.parameter = p;
        info.rawValue = state.getRawParameterValue (identifier);
        // Copied here because the stored pointer's type, AudioProcessorParameter, does not offer a
        // range.
        info.range = p->getNormalisableRange();
    }

    return info;
}

CompressorGraph::CompressorGraph (const juce::Array<juce::Value>& given, const juce::Array<ParameterInfo>& givenInfos)
{
    for (int i = 0; i < 5; ++i)
    {
        if (i < given.size())
            values[i].referTo (given.getReference (i));

        values[i].addListener (this);
    }

    for (int i = 0; i < juce::jmin (3, givenInfos.size()); ++i)
        infos[i] = givenInfos[i];

    // Adding a listener does not call it, so the first setup has to be made here.
    update();
}

CompressorGraph::~CompressorGraph()
{
    for (auto& v : values)
        v.removeListener (this);
}

void CompressorGraph::update()
{
    const float threshold = values[1].getValue();
    const float ratio = values[2].getValue();
    const float knee = values[3].getValue();
    const bool limit = juce::roundToInt ((float) values[4].getValue()) == 1;

    // Skipped while the core is already at 44100 Hz, so a mere change of a Value does not repeat
    // this setup.
    if (dynamics.sampleRate != 44100.0f)
    {
        // The graph's core draws curves only: no audio passes its lookahead lines.
        dynamics.maxLookaheadMs = 0.0f;
        dynamics.sampleRate = 44100.0f;
        dynamics.setSampleRate();
    }

    const int mode = juce::roundToInt ((float) values[0].getValue()) == 1 ? 1 : 0;

    if (mode != dynamics.mode)
        dynamics.setMode (mode);

    DynamicsProcessor::Parameters p;
    p.thresholdDb = threshold;
    p.ratio = ratio;
    p.attackMs = 10.0f;
    p.releaseMs = 100.0f;
    p.kneeDb = knee;
    p.limit = limit;
    dynamics.setParameters (p);
    repaint();
}

// The threshold handle sits on the diagonal where input equals output: at -30 dB in a 300 x 200
// plot r is 0.5 and the centre is (151, 101). The ratio handle takes its height from the curve at
// 0 dB input.
juce::Point<float> CompressorGraph::getHandleCentre (int handle) const
{
    const float w = plotWidth(), h = plotHeight();

    if (handle == 0)
    {
        const float r = -(float) values[1].getValue() / 60.0f;
        return { 1.0f + w - w * r, h * r + 1.0f };
    }

    const float e = dynamics.getCurvePosition (1.0f);
    return { w + 1.0f, h * (1.0f - e) + 1.0f };
}

// Each handle is grabbed in a 5 pixel box that includes its left and top edges but not the others.
// The threshold is tested first and wins where the boxes overlap.
int CompressorGraph::getHandleAt (juce::Point<float> p) const
{
    const auto t = getHandleCentre (0);

    if (p.x >= t.x - 2.5f && p.x < t.x + 2.5f && p.y >= t.y - 2.5f && p.y < t.y + 2.5f)
        return 0;

    const auto r = getHandleCentre (1);
    const float w = plotWidth();

    if (p.x >= w - 1.5f && p.x < w + 3.5f && p.y >= r.y - 2.5f && p.y < r.y + 2.5f)
        return 1;

    return 2;
}

void CompressorGraph::paint (juce::Graphics& g)
{
    const float w = plotWidth(), h = plotHeight();

    if (w <= 0.0f || h <= 0.0f)
        return;

    g.setColour (findColour (PluginLookAndFeel::faintLineColourId));

    for (float f : { 0.25f, 0.5f, 0.75f })
        g.fillRect (0, (int) (f * h), getWidth(), 1);

    juce::Path curve;
    curve.startNewSubPath (1.0f, h + 1.0f - dynamics.getCurvePosition (0.0f) * h);

    // One point per pixel column, offset by the 1 pixel border; y is flipped so that position 0
    // lies at h + 1 and position 1 at 1.
    for (int i = 1; i < (int) w; ++i)
        curve.lineTo ((float) i + 1.0f, h + 1.0f - dynamics.getCurvePosition ((float) i / w) * h);

    const auto accent = findColour (PluginLookAndFeel::accentColourId);
    g.setColour (accent);
    g.strokePath (curve, juce::PathStrokeType (3.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));

    if (isMouseOverOrDragging())
    {
        const auto mouse = getMouseXYRelative().toFloat();

        for (int handle : { 0, 1 })
        {
            const auto c = getHandleCentre (handle);
            const auto circle = juce::Rectangle<float> (10.0f, 10.0f).withCentre (c);
            g.setColour (juce::Colours::white);
            g.fillEllipse (circle);

            // While one handle is dragged the other gets no outline, even under the mouse.
            if (draggedHandle == handle || (draggedHandle == 2 && circle.contains (mouse)))
            {
                g.setColour (juce::Colours::black);
                g.drawEllipse (circle, 1.0f);
            }
        }
    }

    // A quarter of the accent's alpha, so 255 gives 64. The cast selects the 0 to 255 overload of
    // withAlpha rather than the 0 to 1 float one.
    const auto band = accent.withAlpha ((juce::uint8) juce::jmin (255, juce::roundToInt (accent.getAlpha() * 0.25f)));
    g.setColour (band);

    // -1 means no measurer. The limit to w keeps levels above 0 dB, or a position computed before
    // the plot shrank, inside the plot.
    if (inputLevelX != -1)
        g.fillRect (1.0f, 1.0f, juce::jmin ((float) inputLevelX, w), h);

    if (outputLevelY != -1)
    {
        const float y = juce::jmin (h, (float) outputLevelY);
        g.fillRect (1.0f, h + 1.0f - y, w, y);
    }
}

void CompressorGraph::mouseDown (const juce::MouseEvent& e)
{
    draggedHandle = getHandleAt (e.position);
    kneeAtMouseDown = infos[2].rawValue != nullptr ? infos[2].range.convertTo0to1 (infos[2].rawValue->load()) : 0.0f;
    // Runs on the press too, so a plain click already moves the handle to the mouse. It needs the
    // handle and the knee set above.
    dragHandle (e.position.y, e.mods, e.mouseDownPosition.y);
}

void CompressorGraph::mouseDrag (const juce::MouseEvent& e)
{
    dragHandle (e.position.y, e.mods, e.mouseDownPosition.y);
}

void CompressorGraph::mouseUp (const juce::MouseEvent& e)
{
    dragHandle (e.position.y, e.mods, e.mouseDownPosition.y);
    // Reset only after the last drag step, since dragHandle() does nothing for handle 2.
    draggedHandle = 2;
}

void CompressorGraph::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    auto& knee = infos[2];

    if (getHandleAt (e.position) != 0 || knee.parameter == nullptr)
        return;

    // A normalised step: a deltaY of 0.5 lowers the knee by 0.02, or raises it when the wheel is
    // reversed.
    const float step = wheel.isReversed ? wheel.deltaY / 25.0f : wheel.deltaY / -25.0f;
    knee.parameter->setValueNotifyingHost (juce::jlimit (0.0f, 1.0f, knee.parameter->getValue() + step));
}

void CompressorGraph::setInUnits (const ParameterInfo& info, float v)
{
    if (info.parameter == nullptr)
        return;

    const auto& r = info.range;

    if (r.interval > 0.0f)
        v = r.start + r.interval * std::round ((v - r.start) / r.interval);

    // Clamped after snapping, because rounding to the interval can land past the range's end.
    v = juce::jlimit (r.start, r.end, v);
    info.parameter->setValueNotifyingHost (r.convertTo0to1 (v));
}

void CompressorGraph::dragHandle (float y, juce::ModifierKeys mods, float downY)
{
    if (draggedHandle == 2)
        return;

    const float h = plotHeight();
    // The inverse of getHandleCentre() for the threshold: with h = 200, y = 101 gives -30 dB.
    // Above the plot, or with no height, it is 0 dB.
    const float d = y < 1.0f || h <= 0.0f ? 0.0f : -60.0f * (juce::jmin (y, h + 1.0f) - 1.0f) / h;

    if (draggedHandle == 0)
    {
        if (mods.isShiftDown() || mods.isCtrlDown() || mods.isAltDown() || mods.isCommandDown())
        {
            // Counted from the knee at the press, so steps do not add up between events; 50 pixels
            // cover the whole range, downwards raising it.
            if (auto* knee = infos[2].parameter)
                knee->setValueNotifyingHost (juce::jlimit (0.0f, 1.0f, kneeAtMouseDown + 0.02f * (float) juce::roundToInt (y - downY)));
        }
        else
        {
            setInUnits (infos[0], d);
        }
    }
    else if (draggedHandle == 1)
    {
        // The ratio whose curve ends at the mouse's level for a 0 dB input. At the
        // threshold's own level no finite ratio does: the range's end is taken.
        const float t = values[1].getValue();
        const float o = juce::jlimit (t, 0.0f, d);
        setInUnits (infos[1], t - o == 0.0f ? (t == 0.0f ? infos[1].range.start : infos[1].range.end) : t / (t - o));
    }

    repaint();
}

// Levels are floored at -60 dB, so a measured position is at least 0 and cannot be mistaken for
// -1. At w = 300, -15 dB gives 225. Repaints only when a pixel position changes.
void CompressorGraph::timerCallback()
{
    const float w = plotWidth(), h = plotHeight();
    const int x = inputLevelMeasurer != nullptr ? (int) (w * juce::jmax (inputLevelMeasurer->getLevel(), -60.0f) / 60.0f + w) : -1;
    const int y = outputLevelMeasurer != nullptr ? (int) (h * juce::jmax (outputLevelMeasurer->getLevel(), -60.0f) / 60.0f + h) : -1;

    if (x != inputLevelX || y != outputLevelY)
    {
        inputLevelX = x;
        outputLevelY = y;
        repaint();
    }
}

} // namespace quorvelle
