// The side panel's library search over a loop library of 50,000 loops: one search by
// text, by tags and by both must finish in under 50 ms; the results table painted a page
// further each frame must stay under 16 ms for 60 frames a second.

#include "quorvelle_UiBenchSupport.h"
#include <benchmark/benchmark.h>

#include <ui/edit/sidebar/SearchPanelModel.h>
#include <ui/edit/sidebar/SearchableTaggedTable.h>

#include <quorvelle_engine/utilities/quorvelle_ModelIds.h>

namespace
{
    // Sets both the size of the tree and the row count that the paint benchmark checks, so the two
    // stay in step when it changes.
    constexpr int numLoops = 50000;

    /** A library tree of loops with names, folders and two or three tags each. */
    juce::ValueTree makeLoopLibrary()
    {
        const char* instruments[] = { "Drums", "Bass", "Keys", "Pads", "Vocals", "Guitar", "Percussion", "Synth" };
        const char* genres[] = { "House", "Techno", "Dub", "Funk", "Ambient", "Breaks" };
        const char* moods[] = { "Dark", "Bright", "Warm", "Dirty", "Clean" };
        const char* words[] = { "Kick", "Groove", "Stab", "Riff", "Loop", "Fill", "Swell", "Chop", "Hook", "Beat" };

        juce::ValueTree loops (ModelIds::LOOPS);

        // Every property is worked out from i alone, so each run searches the same data.
        // Instrument and genre together repeat after 8 * 6 = 48 loops. Loop 99 becomes
        // ".../House/Pads/Riff 99.wav" with the tags "Pads|House|Clean"; loop 100 becomes
        // ".../House/Vocals/Riff 100.wav" with only "Vocals|House".
        for (int i = 0; i < numLoops; ++i)
        {
            const auto* instrument = instruments[i % 8];
            const auto* genre = genres[(i / 8) % 6];
            juce::ValueTree loop (ModelIds::LOOP);
            loop.setProperty (ModelIds::path, juce::String ("/home/user/Music/Quorvelle Loops/") + genre + "/" + instrument + "/"
                                                 + words[(i / 3) % 10] + " " + juce::String (i) + ".wav", nullptr);
            juce::String tags = juce::String (instrument) + "|" + genre;

            // Only multiples of three get a mood, 16,667 of the 50,000, so a search that asks for
            // one has loops with two tags as well as loops with three to look through.
            if (i % 3 == 0)
                tags << "|" << moods[(i / 5) % 5];

            loop.setProperty (ModelIds::tags, tags, nullptr);
            loops.appendChild (loop, nullptr);
        }

        return loops;
    }

    const juce::ValueTree& getLibrary()
    {
        // Built on the first call and then shared by all the benchmarks here. Both callers ask for
        // it before their timed loop, so the building is not part of any figure.
        static const juce::ValueTree library = makeLoopLibrary();
        return library;
    }

    struct Query
    {
        const char* text;
        juce::StringArray tags;
    };

    // The criteria are set once, before the loop, so an iteration times updateResults() and the
    // reading of the row count, not the making of the model.
    void searchOnce (benchmark::State& state, const Query& query)
    {
        quorvelle_bench::useDefaultSchemeLookAndFeels();
        SearchPanelModel model (SearchPanelModel::getSearchDelegate(), juce::Font (13.0f));
        model.columns = SearchPanelModel::createColumns();
        model.groups.add (new SearchableTableModel::Group (getLibrary()));
        model.searchText = query.text;
        model.requiredTags = query.tags;

        for (auto _ : state)
        {
            model.updateResults();
            benchmark::DoNotOptimize (model.getNumRows());
        }

        // The group added above is the only one, so index 0 holds every hit of the last pass. It
        // shows how much work a time stands for: the tree has 6,250 loops tagged Bass, one in
        // eight.
        state.counters["results"] = (double) model.groups[0]->results.size();
    }

    void BM_SearchLoopsByText (benchmark::State& state)           { searchOnce (state, { "groove", {} }); }
    void BM_SearchLoopsByTag (benchmark::State& state)            { searchOnce (state, { "", { "Bass" } }); }
    // The three conditions rarely meet. Drums needs i % 8 == 0, a Kick with a mood needs i % 30 ==
    // 0, and Dark needs i / 5 to be a multiple of five, so only each 600th loop has them all: 84
    // in the tree.
    void BM_SearchLoopsByTagsAndText (benchmark::State& state)    { searchOnce (state, { "kick", { "Drums", "Dark" } }); }
    void BM_SearchLoopsFindingNothing (benchmark::State& state)   { searchOnce (state, { "zzzz", {} }); }
    void BM_SearchLoopsListingAll (benchmark::State& state)       { searchOnce (state, { "", {} }); }

    void BM_PaintLoopResultsScrolling (benchmark::State& state)
    {
        quorvelle_bench::useDefaultSchemeLookAndFeels();
        SearchPanelModel model (SearchPanelModel::getSearchDelegate(), juce::Font (13.0f));
        model.columns = SearchPanelModel::createColumns();
        model.groups.add (new SearchableTableModel::Group (getLibrary()));

        // Declared after the model, so it is destroyed before it: the table is handed a plain
        // pointer to the model.
        SearchableTaggedTable table;
        table.setBounds (0, 0, 420, 1000);
        table.setModel (&model);
        model.updateResults();
        table.refreshTable();

        // A full list has one row more than there are loops, 50,001. With any other count the
        // error keeps the timed loop from running, so a half-filled table never yields a paint
        // time.
        if (model.getNumRows() != numLoops + 1)
            state.SkipWithError ("the table does not list every loop");

        // Made once at the table's size and drawn over in each frame, which keeps its allocation
        // out of the timing.
        juce::Image image (juce::Image::ARGB, 420, 1000, true);
        auto* viewport = table.table.getViewport();
        int y = 0;

        for (auto _ : state)
        {
            // Clamped to zero for content shorter than the view; the next line tests for that
            // before it takes the remainder, since y % 0 is undefined.
            const int maxY = std::max (0, viewport->getViewedComponent()->getHeight() - viewport->getViewHeight());
            viewport->setViewPosition (0, maxY > 0 ? y % maxY : 0);
            // y itself keeps growing and only the remainder is used. With a maxY of 2000 the
            // positions are 0, 931, 1862, then 2793 % 2000 = 793, so later rounds stop at other
            // offsets than the first.
            y += 931;

            juce::Graphics g (image);
            table.paintEntireComponent (g, false);
            benchmark::DoNotOptimize (image.getPixelAt (210, 500));
        }

        state.counters["rows"] = (double) model.getNumRows();
    }
}

BENCHMARK (BM_SearchLoopsByText)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_SearchLoopsByTag)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_SearchLoopsByTagsAndText)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_SearchLoopsFindingNothing)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_SearchLoopsListingAll)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_PaintLoopResultsScrolling)->Unit (benchmark::kMillisecond);
