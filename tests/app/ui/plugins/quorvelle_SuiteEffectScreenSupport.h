#pragma once

// What the screen tests of the suite's effect windows share: an edit holding the effect
// on its first track, the effect's state read back from a saved edit, the first echo of a
// click through it, and its editor's window opened from its tile in the application.

#include "../../quorvelle_XTestSupport.h"
#include "../../quorvelle_XGestures.h"
#include "../../../effects/quorvelle_IconInkTestHelpers.h"

#include <quorvelle_effects/framework/quorvelle_EffectInfo.h>

#include <gtest/gtest.h>
#include <functional>

namespace quorvelle_engine { class AudioTrack; class Edit; }

namespace quorvelle_app_test
{
    /** An edit in a new project in the folder, two tracks, whose first track holds the
        suite's effect first, in the state the processor holds; its view shows 40 s with
        the plug-ins visible and 60-pixel audio rows. tileInList is set to where the
        effect's tile stands in a track list of that width. The function, where given,
        changes the first track further (its clips, say) once the effect is on it.
    */
    juce::File writeEditWithSuiteEffect (const juce::File& folder, juce::AudioProcessor& effect,
                                         const quorvelle::EffectInfo&, int listWidth,
                                         juce::Rectangle<int>& tileInList,
                                         const std::function<void (quorvelle_engine::Edit&, quorvelle_engine::AudioTrack&)>& changeTrack = {});

    /** Restores into the processor the saved state of the edit file's first plug-in whose
        name holds the text; false when the file holds none.
    */
    bool loadSavedSuiteEffect (const juce::File& editFile, const juce::String& nameFragment,
                               juce::AudioProcessor& effect);

    /** The delay, in milliseconds, of the first echo of a click in the left channel (past
        the click itself), rendered at 44.1 kHz in 512-sample blocks; the click comes in the
        third block, once the effect's fades from silence are over. -1 without an echo.
    */
    double renderFirstEchoMs (juce::AudioProcessor& effect);

    /** The runs of an effect window's screen test, its screenshots named after the name:
        no warm-up, a screen and a main window of 1600 x 1000, the pointer put at (900, 700),
        an empty part of the track list.
    */
    ColourSchemeRuns suiteEffectWindowRuns (const juce::String& name);

    /** A prepareHome for the runs that gives the effect of that name the run's scheme:
        the effects' editors take the scheme of the effect's own settings, which the home's
        settings file of the effect holds (forEachColourScheme names each run's folder, in
        which the home is made, after the run).
    */
    std::function<void (const AppHome&, const juce::File&)> giveSuiteEffectTheRunsScheme (const juce::String& effectName);

    /** The width of the track list in the window of suiteEffectWindowRuns, and where a tile
        of that list stands on its screen.
    */
    int suiteEffectWindowListWidth();
    juce::Rectangle<int> suiteEffectWindowTileOnScreen (juce::Rectangle<int> tileInList);

    /** Waits until the run's window shows the effect's tile, clicks it and waits for a
        window other than the main one, whose title holds the text, to reach at least that
        size. Its id, with its screen area in area; 0 when none came (the failure is
        reported).
    */
    unsigned long openEditorWindowFromTile (const ColourSchemeRun&, juce::Rectangle<int> tile, const juce::String& title,
                                            juce::Point<int> leastSize, juce::Rectangle<int>& area);

    /** Closes the effect's window, gives the main window the keys back (focused, and a
        click on an empty place of its track list) and presses ctrl+S, again now and then,
        until saved() holds (within 15 s).
    */
    ::testing::AssertionResult closeEditorWindowAndSave (const ColourSchemeRun&, unsigned long editorWindow,
                                                         juce::Point<int> emptyPlace, const std::function<bool()>& saved);

    /** Where an area of a screenshot differs from the colour of the area's corner (by a
        distance over 60): the ink of a button's icon or caption over the editor's background.
    */
    quorvelle_test::InkMap inkOverBackground (const juce::Image& shot, juce::Rectangle<int> area);
}
