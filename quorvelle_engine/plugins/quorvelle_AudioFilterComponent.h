// The engine's view of the plug-in tiles on screen: a process-wide list of live tiles, so
// that engine code can find the tile of a plug-in and have it refresh its highlight.
#pragma once

#include <quorvelle_engine/quorvelle_JuceHeaders.h>

#include <vector>

namespace quorvelle_engine
{

class AudioFilter;

/** The engine-side base of a plug-in tile. Each instance is in the process-wide list for
    its whole life. Message thread only.
*/
class AudioFilterComponent
{
public:
    /** Appends the instance to the list. */
    explicit AudioFilterComponent (AudioFilter&);

    /** Removes the instance's first occurrence from the list. */
    virtual ~AudioFilterComponent();

    /** Re-reads the highlight colour of the tile and repaints it when it changed. */
    virtual void updateColour() = 0;

    /** The plug-in shown (not counted: the tile holds its own reference). */
    AudioFilter& getShownFilter() const noexcept            { return shownFilter; }

    /** Every live tile, oldest first. */
    static const std::vector<AudioFilterComponent*>& getAllTiles();

    /** The first live tile of the plug-in, or null. */
    static AudioFilterComponent* findTileFor (const AudioFilter*);

    /** updateColour on every live tile of the plug-in. */
    static void updateColoursOfTilesFor (const AudioFilter*);

    /** updateColour on every live tile: for a change that may mark or unmark any plug-in
        (a control surface's marking switched, recoloured, enabled or disabled).
    */
    static void updateColoursOfAllTiles();

private:
    AudioFilter& shownFilter;

    static void updateColoursOfTilesWhere (const std::function<bool (const AudioFilterComponent&)>&);

    JUCE_DECLARE_NON_COPYABLE (AudioFilterComponent)
};

} // namespace quorvelle_engine
