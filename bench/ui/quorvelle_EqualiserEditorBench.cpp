// The equaliser's editor at its full size (1200 x 800, the frame's largest) with five
// bands in use: one full paint of the stored curves, and one step of dragging a band's
// handle, which recomputes its curve and the overall curve before the paint (at 60 frames
// a second a step has 16.7 ms).

#include "quorvelle_UiBenchSupport.h"
#include <benchmark/benchmark.h>

#include <quorvelle_effects/eq/quorvelle_EqualiserAudioProcessorEditor.h>
#include <quorvelle_effects/editor/quorvelle_ResizableAudioProcessorEditor.h>
#include "../quorvelle_BenchSetUps.h"

using namespace quorvelle;

namespace
{
    // The processor with its bands set, and its editor. The processor is declared before the frame
    // because an editor must be deleted before its processor.
    struct EqualiserSetup
    {
        EqualiserSetup()
        {
            quorvelle_bench::useDefaultSchemeLookAndFeels();

            const float bands[5][5] = { { 1, 80, 6, 0.7f, lowShelf }, { 1, 300, -4, 1.2f, peakNotch }, { 1, 1200, 5, 2, peakNotch },
                                        { 1, 5000, -8, 3, peakNotch }, { 1, 12000, 3, 0.7f, highShelf } };

            // Each band's parameters start 6 indices after the last band's, and a row fills the
            // first five: band 2 sets indices 12 to 16. The sixth is left as it is.
            for (int b = 0; b < 5; ++b)
                for (int i = 0; i < 5; ++i)
                    set (6 * b + (i == 4 ? 4 : i), bands[b][i]);

            set (EqualiserAudioProcessor::analyserModeIndex, 0.0f);
            frame.reset (dynamic_cast<ResizableAudioProcessorEditor*> (processor.createEditor()));
            frame->setSize (1200, 800);
            content = dynamic_cast<EqualiserAudioProcessorEditor*> (frame->getContent());
        }

        // Takes the value in the parameter's own range and converts it, because
        // setValueNotifyingHost expects 0 to 1.
        void set (int index, float value)
        {
            auto* p = processor.getRangedParameter (index);
            p->setValueNotifyingHost (p->convertTo0to1 (value));
        }

        EqualiserAudioProcessor processor;
        std::unique_ptr<ResizableAudioProcessorEditor> frame;
        EqualiserAudioProcessorEditor* content = nullptr;
    };

    // Both benchmarks use this one setup, so changes made by dragging stay in the processor for
    // whatever runs later.
    EqualiserSetup& getSetup()
    {
        static auto& setup = quorvelle_bench::keepForRun<EqualiserSetup>();
        return setup;
    }

    // Builds a left-button event at p for a press that began at down. It is marked as dragged only
    // when the two points differ, so the press and the release, which pass the same point twice,
    // are not.
    juce::MouseEvent eventAt (juce::Component& c, juce::Point<float> p, juce::Point<float> down)
    {
        const auto mods = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier);
        return { juce::Desktop::getInstance().getMainMouseSource(), p, mods, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                 &c, &c, juce::Time::getCurrentTime(), down, juce::Time::getCurrentTime(), 1, p != down };
    }
}

static void BM_PaintEqualiserEditorAtFullSize (benchmark::State& state)
{
    auto& s = getSetup();
    juce::Image image (juce::Image::RGB, s.frame->getWidth(), s.frame->getHeight(), true);

    for (auto _ : state)
    {
        juce::Graphics g (image);
        s.frame->paintEntireComponent (g, false);
    }

    state.counters["width"] = s.frame->getWidth();
    state.counters["height"] = s.frame->getHeight();
}

static void BM_EqualiserBandDragStep (benchmark::State& state)
{
    auto& s = getSetup();
    auto& graph = *s.content->filterEditor;
    juce::Image image (juce::Image::RGB, s.frame->getWidth(), s.frame->getHeight(), true);

    {
        // An untimed paint first, so that work done only on a first paint stays out of the loop.
        juce::Graphics g (image);
        s.frame->paintEntireComponent (g, false);
    }

    // Read anew on each call, since an earlier run may have left the handle somewhere else.
    const auto down = graph.getHandlePosition (*graph.handles[2]);
    graph.mouseDown (eventAt (graph, down, down));
    int step = 0;

    // Without a drag in progress the moves below would not be moving a handle, so the run is
    // skipped.
    if (graph.drag == nullptr)
    {
        state.SkipWithError ("the press did not take the handle");
        return;
    }

    for (auto _ : state)
    {
        // dx runs from -20 to 19 and then jumps back to -20. Each position is measured from the
        // press point, so the offsets do not add up over a long run, and no two successive steps
        // ask for the same position.
        const float dx = (float) (step++ % 40) - 20.0f;
        graph.mouseDrag (eventAt (graph, down + juce::Point<float> (dx, dx * 0.5f), down));
        juce::Graphics g (image);
        s.frame->paintEntireComponent (g, false);
    }

    // Ends the gesture, so that the next call can start with a new press.
    graph.mouseUp (eventAt (graph, down, down));
}

BENCHMARK (BM_PaintEqualiserEditorAtFullSize)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_EqualiserBandDragStep)->Unit (benchmark::kMillisecond);
