// Beat-to-time and time-to-beat conversions over an edit with 1,000 tempo changes.
// Each conversion is a binary search of the section table, so the time per call grows
// with the logarithm of the number of sections.

#include <benchmark/benchmark.h>
#include <quorvelle_engine/model/automation/quorvelle_TempoSequence.h>
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/selection/quorvelle_Selectable.h>

using namespace quorvelle_engine;

namespace
{
    // Measures tempo lookups and section rebuilding on an edit whose tempo map is generated from a
    // fixed seed, so a given size yields the same map in every run. The struct replaces the edit's
    // tempo state, loads it, and then takes the end time from the loaded sequence. Each benchmark
    // builds its own instance before the timed loop, then sweeps times or beats across the map or
    // rebuilds the sections repeatedly.
    struct TempoEdit
    {
        explicit TempoEdit (int numChanges)
        {
            if (SelectableUpdateTimer::getInstance() == nullptr)
                SelectableUpdateTimer::createInstance();

            edit = Edit::createNewEdit();
            auto tree = edit->getTempoSequence().getState();
            tree.removeAllChildren (nullptr);
            juce::Random random (42);

            for (int i = 0; i < numChanges; ++i)
            {
                // Every third change is a ramp, the others steps.
                const float curve = (i % 3 == 0) ? 0.0f : 1.0f;
                // Changes fall on beats 0, 4, 8 and so on, with tempos from 60 to 239, since
                // nextInt (180) gives 0 to 179.
                tree.appendChild (TempoSequence::createTempoTree (i * 4, 60.0 + random.nextInt (180), curve), nullptr);
            }

            // One time signature per ten changes, 40 beats apart, with numerators cycling from 3
            // to 7.
            for (int i = 0; i < numChanges / 10; ++i)
                tree.appendChild (juce::ValueTree (ModelIds::TIMESIG, { { ModelIds::startBeat, i * 40 },
                                                                        { ModelIds::numerator, 3 + (i % 5) },
                                                                        { ModelIds::denominator, 4 } }), nullptr);

            edit->getTempoSequence().loadFromState (*edit, tree);
            // Has to follow the load; with 1000 changes this is the time of beat 4000.
            endTime = edit->getTempoSequence().beatsToTime (numChanges * 4.0);
        }

        std::unique_ptr<Edit> edit;
        double endTime = 0;
    };

    void BM_TimeToBeats (benchmark::State& state)
    {
        TempoEdit e ((int) state.range (0));
        auto& tempo = e.edit->getTempoSequence();
        double t = 0, step = e.endTime / 9973.0;

        for (auto _ : state)
        {
            benchmark::DoNotOptimize (tempo.timeToBeats (t));
            t += step;

            if (t > e.endTime)
                t = 0;
        }

        // Taken from the table itself, since the number of sections need not equal the number of
        // changes asked for.
        state.counters["sections"] = (double) tempo.getSections()->size();
    }

    void BM_BeatsToTime (benchmark::State& state)
    {
        TempoEdit e ((int) state.range (0));
        auto& tempo = e.edit->getTempoSequence();
        const double endBeat = state.range (0) * 4.0;
        // With 1000 changes the step is 4000 / 9973, about 0.4 beats, so some ten successive
        // lookups fall between two changes.
        double b = 0, step = endBeat / 9973.0;

        for (auto _ : state)
        {
            benchmark::DoNotOptimize (tempo.beatsToTime (b));
            b += step;

            if (b > endBeat)
                b = 0;
        }

        state.counters["sections"] = (double) tempo.getSections()->size();
    }

    void BM_RebuildSections (benchmark::State& state)
    {
        TempoEdit e ((int) state.range (0));

        for (auto _ : state)
            e.edit->getTempoSequence().rebuildSections();
    }
}

BENCHMARK (BM_TimeToBeats)->Arg (10)->Arg (100)->Arg (1000);
BENCHMARK (BM_BeatsToTime)->Arg (10)->Arg (100)->Arg (1000);
BENCHMARK (BM_RebuildSections)->Arg (1000);
