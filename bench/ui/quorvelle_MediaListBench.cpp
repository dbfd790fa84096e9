// Painting the media list of a project with 10,000 items at full size (1920 by 1080),
// in the single list and in the detailed panels, while it scrolls a page at a time:
// one frame must stay well under 8 ms for 60 frames a second with room to spare.

#include "quorvelle_UiBenchSupport.h"
#include <benchmark/benchmark.h>

#include <ui/LookAndFeelInstances.h>
#include <ui/projects/media/MediaListComponent.h>

#include <quorvelle_engine/project/quorvelle_ProjectManager.h>
#include <quorvelle_engine/selection/quorvelle_SelectionManager.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>

using namespace quorvelle_engine;

namespace
{
    constexpr int numItems = 10000;

    struct BigProject
    {
        BigProject()
        {
            quorvelle_bench::useDefaultSchemeLookAndFeels();
            GlobalFunctions::PropsFileHolder::getInstance().setFile (settings.getFile());
            UserSettings::getInstance().setFile (userSettings.getFile());

            folder.createDirectory();
            auto file = folder.getChildFile ("Big.quorvelle");
            file.create();

            {
                Project::Ptr p (new Project (file));
                p->createNewProjectId();
                p->setProjectProperty ("name", "Big");
                p->save();
            }

            auto* manager = ProjectManager::getInstance();
            manager->loadList();
            project = manager->loadProject (file, false, manager->getActiveProjectsNode(), -1);

            // A few real files, so that rows show sizes and times; the rest point at
            // files of the project's folders that are gone ("??").
            const int categories[] = { 1, 2, 3, 5, 6, 8 };
            const char* types[] = { "edit", "wave", "wave", "wave", "midi", "video" };

            for (int i = 0; i < numItems; ++i)
            {
                const int k = i % 6;
                auto media = folder.getChildFile ("media").getChildFile ("item" + juce::String (i) + ".wav");

                if (i < 200)
                {
                    media.getParentDirectory().createDirectory();
                    media.replaceWithText (juce::String::repeatedString ("x", i));
                }

                project->createNewItem (media, types[k], "Item " + juce::String (i), "Take " + juce::String (i % 17) + "|x",
                                        categories[k], false);
            }
        }

        juce::TemporaryFile settings { ".settings" }, userSettings { ".qvlsettings" };
        juce::File folder = juce::File::createTempFile ("medialistbench");
        Project::Ptr project;
    };

    BigProject& getProject()
    {
        // Made once (10,000 items take a while) and left to the end of the process: the
        // project manager it lives in is gone by the time statics are destroyed.
        static auto* p = new BigProject();
        static const juce::File folder = p->folder;
        static const int cleanUp = std::atexit ([] { folder.deleteRecursively(); });
        juce::ignoreUnused (cleanUp);
        return *p;
    }

    void paintScrolling (benchmark::State& state, bool detailed)
    {
        auto& big = getProject();
        SelectionManager selection;
        MediaListComponent list (selection);
        list.setBounds (0, 0, 1920, 1080);

        if (detailed != list.isDetailedView())
            list.applyViewOptionsMenuResult (detailed ? 242 : 241);

        list.showProject (big.project);

        if (list.countItems() != numItems)
            state.SkipWithError ("the list did not take every item");

        juce::Image image (juce::Image::ARGB, 1920, 1080, true);
        auto trees = list.getCurrentTrees();
        int y = 0;

        for (auto _ : state)
        {
            // One page further each frame, back to the top at the end.
            for (auto* tree : trees)
            {
                auto* viewport = tree->getViewport();
                const int maxY = std::max (0, viewport->getViewedComponent()->getHeight() - viewport->getViewHeight());
                viewport->setViewPosition (0, maxY > 0 ? y % maxY : 0);
            }

            y += 977;
            juce::Graphics g (image);
            list.paintEntireComponent (g, false);
            benchmark::DoNotOptimize (image.getPixelAt (960, 540));
        }

        state.counters["items"] = (double) list.countItems();
    }

    void BM_PaintMediaListSingle (benchmark::State& state)     { paintScrolling (state, false); }
    void BM_PaintMediaListDetailed (benchmark::State& state)   { paintScrolling (state, true); }
}

BENCHMARK (BM_PaintMediaListSingle)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_PaintMediaListDetailed)->Unit (benchmark::kMillisecond);
