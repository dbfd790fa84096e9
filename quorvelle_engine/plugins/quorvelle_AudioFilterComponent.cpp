// The process-wide list of live plug-in tiles.
#include <quorvelle_engine/plugins/quorvelle_AudioFilterComponent.h>

namespace quorvelle_engine
{

namespace
{
    std::vector<AudioFilterComponent*>& tileList()
    {
        static std::vector<AudioFilterComponent*> tiles;
        return tiles;
    }
}

AudioFilterComponent::AudioFilterComponent (AudioFilter& f)
    : shownFilter (f)
{
    JUCE_ASSERT_MESSAGE_THREAD
    tileList().push_back (this);
}

AudioFilterComponent::~AudioFilterComponent()
{
    auto& tiles = tileList();
    if (auto it = std::find (tiles.begin(), tiles.end(), this); it != tiles.end())
        tiles.erase (it);

    // The storage shrinks when fewer than half its slots are used, never below 8.
    if (tiles.capacity() > 8 && tiles.size() * 2 < tiles.capacity())
    {
        std::vector<AudioFilterComponent*> smaller;
        smaller.reserve (std::max<size_t> (8, tiles.size()));
        smaller.assign (tiles.begin(), tiles.end());
        tiles.swap (smaller);
    }
}

const std::vector<AudioFilterComponent*>& AudioFilterComponent::getAllTiles()
{
    return tileList();
}

AudioFilterComponent* AudioFilterComponent::findTileFor (const AudioFilter* f)
{
    for (auto* t : tileList())
        if (&t->shownFilter == f)
            return t;

    return nullptr;
}

void AudioFilterComponent::updateColoursOfTilesFor (const AudioFilter* f)
{
    updateColoursOfTilesWhere ([f] (const AudioFilterComponent& t) { return &t.shownFilter == f; });
}

void AudioFilterComponent::updateColoursOfAllTiles()
{
    updateColoursOfTilesWhere ([] (const AudioFilterComponent&) { return true; });
}

void AudioFilterComponent::updateColoursOfTilesWhere (const std::function<bool (const AudioFilterComponent&)>& shouldUpdate)
{
    // A tile may be deleted by another's repaint: walk a copy and check each is still live.
    const auto tiles = tileList();

    for (auto* t : tiles)
        if (std::find (tileList().begin(), tileList().end(), t) != tileList().end() && shouldUpdate (*t))
            t->updateColour();
}

} // namespace quorvelle_engine
