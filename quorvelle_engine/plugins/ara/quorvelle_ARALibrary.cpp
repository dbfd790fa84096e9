// How an instance's ARA entry point is reached.
#include <quorvelle_engine/plugins/ara/quorvelle_ARALibrary.h>

namespace quorvelle_engine
{
namespace ARAApi
{
    namespace
    {
        // Keeping the finder in a function-local static builds it on first use, so a call made
        // during static initialisation still meets a constructed object.
        EntryPointFinder& currentFinder()
        {
            static EntryPointFinder finder;
            return finder;
        }
    }

    EntryPoint* queryEntryPoint (juce::AudioPluginInstance& instance)
    {
        // An empty std::function tests false, and calling one would throw, so having no finder
        // gives null.
        if (auto& finder = currentFinder())
            return finder (instance);

        return nullptr;
    }

    void setEntryPointFinder (EntryPointFinder f)
    {
        currentFinder() = std::move (f);
    }
}
} // namespace quorvelle_engine
