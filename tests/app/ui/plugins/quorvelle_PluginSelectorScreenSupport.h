#pragma once

// What the screen tests that take a plug-in from the edit window's plug-in selector share:
// where the selector's parts lie on the screen, opening it and searching it down to one
// tile, and a real drag of that tile.

#include "../../quorvelle_XTestSupport.h"

namespace quorvelle_app_test
{
    /** Where the parts the tests use lie on the screen, for a main window of that size at
        the screen's top-left corner.
    */
    struct PluginSelectorGeometry
    {
        juce::Point<int> newPluginTile, searchBox, firstTile, header;
        juce::Rectangle<int> selector;
    };

    /** Measured on an edit window of one track made in this process, which lays itself
        out as the application's does, with the selector searched for the text (not at all
        when it is empty): the first tile is the first one the search leaves (none when it
        leaves none). Its place is the first cell of the grid, whichever tile holds it.
    */
    PluginSelectorGeometry measurePluginSelectorGeometry (juce::Point<int> screenSize, const juce::String& searchText);

    /** A right click on the new-plug-in tile opens the selector over the tracks; typing the
        text in its search field leaves one tile, at the start of the grid. Screenshots
        "<run> open" and "<run> searched".
    */
    void openPluginSelectorAndSearch (const ColourSchemeRun&, const PluginSelectorGeometry&, juce::Colour dark,
                                      const juce::String& searchText);

    /** A real drag of the selector's first tile to the target, in steps, released there:
        the selector goes as the drag starts. Screenshot "<run> dragging".
    */
    void dragFirstSelectorTileTo (const ColourSchemeRun&, const PluginSelectorGeometry&, juce::Colour dark, juce::Point<int> target);
}
