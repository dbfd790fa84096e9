// The rack editor's canvas with 64 plug-in blocks and 256 wires: one full paint, and one
// step of dragging a new wire out of a pin with the canvas painted after it (at 60
// frames a second a step has 16.7 ms; the paint target is 8 ms).

#include "quorvelle_UiBenchSupport.h"
#include <benchmark/benchmark.h>

#include "quorvelle_TestEdits.h"
#include "quorvelle_TestSupport.h"

#include <ui/plugins/rack/RackEditor.h>

#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/plugins/quorvelle_AudioFilterCache.h>
#include <quorvelle_engine/plugins/internal/racks/quorvelle_RackFilterTypeList.h>
#include <quorvelle_engine/selection/quorvelle_SelectionManager.h>
#include "../quorvelle_BenchSetUps.h"

using namespace quorvelle_engine;

namespace
{
    constexpr int numBlocks = 64, numWires = 256;

    /** A rack of 64 stereo delays in an 8 × 8 grid, each wired to the next with all
        four audio pairs, and the rack's inputs to the first; a 1600 × 1000 canvas.
    */
    struct RackSetup
    {
        RackSetup()
        {
            quorvelle_bench::useDefaultSchemeLookAndFeels();

            quorvelle_test::TestEditSetup setup;
            setup.numTracks = 1;
            edit = quorvelle_test::createTestEdit (setup);
            rack = getRackList (*edit)->addNewRackType();

            juce::Array<ProjectItemID> ids;

            for (int i = 0; i < numBlocks; ++i)
            {
                auto f = edit->getFilterCache()->createNewFilter ("delay", {});
                rack->addFilter (f, { (float) (i % 8) / 7.0f, (float) (i / 8) / 7.0f }, false);
                ids.add (f->itemID);
            }

            for (int i = 0; i + 1 < numBlocks; ++i)
                for (int p = 1; p <= 2; ++p)
                    for (int q = 1; q <= 2; ++q)
                        rack->addConnection (ids[i], p, ids[i + 1], q);

            for (int p = 1; p <= 2; ++p)
                for (int q = 1; q <= 2; ++q)
                    rack->addConnection ({}, p, ids[0], q);

            canvas = std::make_unique<RackEditorClasses::RackFilterEditor> (*rack, selection);
            canvas->setBounds (0, 0, 1600, 1000);
            canvas->setVisible (true);
            canvas->updateIONodules();
        }

        SelectionManager selection;
        std::unique_ptr<Edit> edit;
        RackFilterType::Ptr rack;
        std::unique_ptr<RackEditorClasses::RackFilterEditor> canvas;
    };

    RackSetup& getRackSetup()
    {
        static auto& setup = quorvelle_bench::keepForRun<RackSetup>();
        return setup;
    }

    juce::MouseEvent rackEventAt (juce::Component& c, juce::Point<int> p, juce::Point<int> down)
    {
        const auto mods = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier);
        return { juce::Desktop::getInstance().getMainMouseSource(), p.toFloat(), mods, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                 &c, &c, juce::Time::getCurrentTime(), down.toFloat(), juce::Time::getCurrentTime(), 1, p != down };
    }
}

static void BM_PaintRackCanvasOf64BlocksAnd256Wires (benchmark::State& state)
{
    auto& s = getRackSetup();
    auto& canvas = *s.canvas;
    juce::Image image (juce::Image::RGB, canvas.getWidth(), canvas.getHeight(), true);

    for (auto _ : state)
    {
        juce::Graphics g (image);
        canvas.paintEntireComponent (g, false);
    }

    state.counters["blocks"] = canvas.getBlocks().size();
    state.counters["wires"] = canvas.getWires().size();
}

static void BM_RackWireDragStep (benchmark::State& state)
{
    auto& s = getRackSetup();
    auto& canvas = *s.canvas;

    if (canvas.getBlocks().size() != numBlocks || canvas.getWires().size() != numWires)
    {
        state.SkipWithError ("the rack was not built as planned");
        return;
    }

    // Out of the last block's first output, across the canvas.
    auto* pin = canvas.getBlocks().getLast()->findPin (false, 1);
    const auto down = pin->getCentre() - pin->getPosition();
    juce::ModifierKeys::currentModifiers = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier);
    pin->mouseDown (rackEventAt (*pin, down, down));
    pin->mouseDrag (rackEventAt (*pin, down - juce::Point<int> (20, 0), down));

    juce::Image image (juce::Image::RGB, canvas.getWidth(), canvas.getHeight(), true);
    int step = 0;

    for (auto _ : state)
    {
        ++step;
        const auto p = down - juce::Point<int> (20 + 7 * (step % 150), 3 * (step % 97));
        pin->mouseDrag (rackEventAt (*pin, p, down));

        juce::Graphics g (image);
        canvas.paintEntireComponent (g, false);
    }

    // Let go where nothing takes the wire.
    juce::ModifierKeys::currentModifiers = {};
    pin->mouseUp (rackEventAt (*pin, down, down));
}

BENCHMARK (BM_PaintRackCanvasOf64BlocksAnd256Wires)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_RackWireDragStep)->Unit (benchmark::kMillisecond);
