#pragma once

// The edits that the screen tests of plug-ins open the real application on: the first
// track holds the plug-in, its tile where the test looks; and that plug-in read back
// from the saved edit.

#include "quorvelle_ScreenTestEdits.h"

#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/edit/quorvelle_EditViewState.h>
#include <quorvelle_engine/model/tracks/quorvelle_AudioTrack.h>
#include <quorvelle_engine/utilities/quorvelle_ModelIds.h>

#include <gtest/gtest.h>

namespace quorvelle_app_test
{

/** An edit written with writeProjectEdit into the folder: two tracks, the view showing 0 to
    40 s with the plug-ins visible and 60-pixel audio rows; addFilter puts a plug-in first
    on the first track. tileInList is set to where that plug-in's tile stands in a track
    list of that width. The edit file.
*/
inline juce::File writeEditWithFirstTrackFilter (const juce::File& folder, int listWidth, juce::Rectangle<int>& tileInList,
                                                 const std::function<void (quorvelle_engine::Edit&, quorvelle_engine::AudioTrack&)>& addFilter)
{
    quorvelle_test::TestEditSetup setup;
    setup.numTracks = 2;

    return writeProjectEdit (folder, setup, [&] (quorvelle_engine::Edit& edit)
    {
        auto& view = edit.getViewState();
        view.viewLeft = 0.0;
        view.viewRight = 40.0;
        view.filtersVisible = true;
        setAudioTrackRowHeights (edit, 60.0);

        auto* track = edit.getTracksOfType<quorvelle_engine::AudioTrack>()[0];
        addFilter (edit, *track);

        if (! ::testing::Test::HasFatalFailure())
            tileInList = findFirstFilterTileInList (edit, *track, listWidth);
    });
}

/** The first plug-in of the type (a "FILTER" of that "type") in the saved edit file, or an
    invalid tree when the file holds none or cannot be read.
*/
inline juce::ValueTree findSavedFilter (const juce::File& editFile, const juce::String& type)
{
    std::function<juce::ValueTree (const juce::ValueTree&)> find = [&] (const juce::ValueTree& v) -> juce::ValueTree
    {
        if (v.hasType (ModelIds::FILTER) && v[ModelIds::type].toString() == type)
            return v;

        for (auto child : v)
            if (auto found = find (child); found.isValid())
                return found;

        return {};
    };

    if (auto xml = juce::parseXML (editFile))
        return find (juce::ValueTree::fromXml (*xml));

    return {};
}

} // namespace quorvelle_app_test
