// Painting a track's volume automation curve of 100 000 points (pairs sharing a time, a
// tenth of them far above the parameter's range) over a 1920-pixel lane: the whole curve
// in view with its points shown, and 10 s of it.

#include "quorvelle_UiBenchSupport.h"
#include <benchmark/benchmark.h>

#include "quorvelle_TestEdits.h"

#include <ui/edit/automation/AutomationCurveEditor.h>

#include <quorvelle_engine/model/clips/quorvelle_FadeAutomation.h>
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/edit/quorvelle_EditViewState.h>
#include <quorvelle_engine/model/tracks/quorvelle_AudioTrack.h>
#include <quorvelle_engine/plugins/internal/quorvelle_VolumeAndPanFilter.h>
#include <quorvelle_engine/selection/quorvelle_SelectionManager.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>
#include "../quorvelle_BenchSetUps.h"

using namespace quorvelle_engine;

namespace
{
    constexpr int numPoints = 100000;
    constexpr double curveSeconds = 1000.0;

    // The edit, the bound parameter and the editor, built once for both benchmarks. track and
    // volume point into the edit, and the editor is declared last so that it goes before
    // everything it was built from.
    struct Curve
    {
        Curve()
        {
            quorvelle_bench::useDefaultSchemeLookAndFeels();
            GlobalFunctions::PropsFileHolder::getInstance().setFile (settings.getFile());
            SelectableUpdateTimer::createInstance();

            quorvelle_test::TestEditSetup setup;
            setup.numTracks = 1;
            edit = quorvelle_test::createTestEdit (setup);
            track = edit->getTracksOfType<AudioTrack>().getFirst();
            volume = getVolumePlugin (*track)->volumeParameter.get();

            // Written straight into the tree: adding them one by one is not what is measured.
            auto& curve = volume->getCurve();

            for (int i = 0; i < numPoints; ++i)
            {
                // Ten points in a row get 40, 0.25, 0.5, 0.75, 1, 0, 0.25, 0.5, 0.75, 1.
                const float v = i % 10 == 0 ? 40.0f : (float) (i % 5) / 4.0f;
                // The integer division i / 2 gives two neighbours one time: points 2 and 3 are
                // both at 0.02 s, and the last pair is at 999.98 s.
                curve.state.appendChild (AutomationCurve::createPointState ((i / 2) * (2.0 * curveSeconds / numPoints), v, 0.0f), nullptr);
            }

            curve.checkParentState();
            // Made the track's current parameter before the editor looks up its curve; paintCurve
            // later checks that the editor has a parameter.
            track->setCurrentAutoParam (volume);
            editor = std::make_unique<AutomationCurveEditor> (edit->getViewState(), selection, track);
            editor->setBounds (0, 0, 1920, 100);
            editor->updateCurveSource();
            selection.select (volume, false);
            // Delivers the selection change now, so that it is not still pending when the first
            // paint is timed.
            selection.dispatchPendingMessages();
        }

        juce::TemporaryFile settings { ".settings" };
        std::unique_ptr<Edit> edit;
        SelectionManager selection;
        AudioTrack* track = nullptr;
        AutomatableParameter* volume = nullptr;
        std::unique_ptr<AutomationCurveEditor> editor;
    };

    Curve& getCurve()
    {
        static auto& curve = quorvelle_bench::keepForRun<Curve>();
        return curve;
    }

    void paintCurve (benchmark::State& state, double start, double length)
    {
        auto& c = getCurve();

        // Skips the run if the editor has no parameter or the curve does not hold all its points,
        // since the time would then belong to a lighter paint.
        if (c.editor->getParameter() == nullptr || c.volume->getCurve().getNumPoints() != numPoints)
        {
            state.SkipWithError ("the curve is not bound");
            return;
        }

        // Set on every call, because both benchmarks share the editor and each needs its own
        // range.
        c.editor->startTime = start;
        c.editor->endTime = start + length;
        // Cleared only here: each iteration paints over the picture of the one before.
        juce::Image image (juce::Image::ARGB, c.editor->getWidth(), c.editor->getHeight(), true);

        for (auto _ : state)
        {
            juce::Graphics g (image);
            // Calls the editor's own paint directly, so child components are not part of the time.
            c.editor->paint (g);
        }

        // The size of the whole curve, also when only 10 s of it are in view.
        state.counters["points"] = numPoints;
        state.counters["width"] = c.editor->getWidth();
    }
}

// About 52 points fall on each pixel column here.
static void BM_PaintAutomationCurveWhole (benchmark::State& state)       { paintCurve (state, 0.0, curveSeconds); }
// About 1000 points lie in this range, with 3.84 pixels between one pair and the next.
static void BM_PaintAutomationCurveTenSeconds (benchmark::State& state)  { paintCurve (state, 500.0, 10.0); }

BENCHMARK (BM_PaintAutomationCurveWhole)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_PaintAutomationCurveTenSeconds)->Unit (benchmark::kMillisecond);
