// The real application on an X display of the test's own, in both colour schemes, on an
// edit whose first track holds the suite's compressor at a Threshold of -30 dB: the
// Threshold knob turned in the compressor's window, the window closed, the tile deleted
// with the Delete key and the deletion undone with ctrl+Z bring the compressor back at the
// turned Threshold, as the saved edit shows; the next ctrl+Z takes the turn back alone.
// Two drags of the small fader on the second track's volume tile, one ctrl+Z: the first
// drag's level stays.

#include "quorvelle_SuiteEffectScreenSupport.h"
#include "../quorvelle_LookAndFeelTestSupport.h"

#include <quorvelle_effects/dynamics/quorvelle_CompressorAudioProcessor.h>

using namespace quorvelle_app_test;

namespace quorvelle_PluginUndoStepsScreenTest
{
    class PluginUndoStepsScreenTest  : public LookAndFeelTest {};

    /** The Threshold of the compressor the saved edit holds, in dB; NaN without one. */
    float savedThreshold (const juce::File& editFile)
    {
        quorvelle::CompressorAudioProcessor saved;

        if (! loadSavedSuiteEffect (editFile, "#QCompressor", saved))
            return std::numeric_limits<float>::quiet_NaN();

        return saved.getParameterValueInUnits (saved.findParameterIndex ("threshold"));
    }

    /** The level (the fader's position) of the volume plug-in of the saved edit's second
        audio track, 0 dB when the plug-in holds none; -1 without one.
    */
    double savedSecondTrackLevel (const juce::File& editFile)
    {
        const auto xml = juce::parseXML (editFile);
        int track = 0;

        if (xml != nullptr)
            for (auto* t : xml->getChildWithTagNameIterator ("TRACK"))
                if (++track == 2)
                    for (auto* f : t->getChildWithTagNameIterator ("FILTER"))
                        if (f->getStringAttribute ("type") == "volume")
                            return f->getDoubleAttribute ("volume", std::exp (-0.3));   // 0 dB unless written

        return -1.0;
    }
}

using namespace quorvelle_PluginUndoStepsScreenTest;

TEST_F (PluginUndoStepsScreenTest, AKnobTurnedInTheWindowSurvivesTheDeleteOfItsTileAndItsUndo)
{
    juce::Rectangle<int> tileInList;
    quorvelle::CompressorAudioProcessor compressor;
    const auto editFile = writeEditWithSuiteEffect (temp.folder, compressor, quorvelle::CompressorAudioProcessor::getEffectInfo(),
                                                    suiteEffectWindowListWidth(), tileInList);
    ASSERT_NEAR (savedThreshold (editFile), -30.0f, 0.01f);

    forEachColourScheme (temp.folder, suiteEffectWindowRuns ("plugin undo steps"), [&] { return editFile; }, [&] (ColourSchemeRun& run)
    {
        const auto tile = suiteEffectWindowTileOnScreen (tileInList);
        juce::Rectangle<int> area;
        const auto window = openEditorWindowFromTile (run, tile, "#QCompressor", { 800, 400 }, area);
        ASSERT_NE (window, 0u);
        juce::Thread::sleep (500);

        // The Threshold knob, the first of the middle row, dragged up.
        const auto knob = area.getPosition() + juce::Point<int> (147, 309);
        const auto before = run.grab();
        ASSERT_TRUE (run.xdo ({ "mousemove", std::to_string (knob.x), std::to_string (knob.y), "sleep", "0.2", "mousedown", "1" }));

        for (int i = 1; i <= 8; ++i)
            ASSERT_TRUE (run.xdo ({ "mousemove", std::to_string (knob.x), std::to_string (knob.y - 8 * i), "sleep", "0.05" }));

        ASSERT_TRUE (run.xdo ({ "mouseup", "1" }));
        const juce::Rectangle<int> readout (knob.x - 40, knob.y + 30, 80, 20);
        EXPECT_TRUE (waitFor ([&] { return countPixelsChanged (before, run.grab(), readout) > 0; }, 5000)) << "the knob's readout never changed";
        saveScreenshot (run.grab(), run.name + " turned");

        // The window closed, the tile still selected: Delete in the main window.
        run.x().requestClose (window);
        ASSERT_TRUE (waitForWindowGone (run.x(), window, 10000));
        juce::Thread::sleep (300);
        const auto withTile = run.grab();
        ASSERT_TRUE (run.xdo ({ "windowfocus", "--sync", std::to_string (run.app.window), "sleep", "0.3", "key", "Delete" }));
        ASSERT_TRUE (waitFor ([&] { return countPixelsChanged (withTile, run.grab(), tile.reduced (12, 8)) > tile.getWidth() * 4; }, 10000))
            << "the tile was not deleted";
        saveScreenshot (run.grab(), run.name + " deleted");

        // The edit lets go of a deleted plug-in's object a second or so later; the undo
        // then makes a new one from the tree alone.
        juce::Thread::sleep (2000);

        // One undo brings it back, with the turned Threshold.
        ASSERT_TRUE (run.xdo ({ "key", "ctrl+z" }));
        ASSERT_TRUE (waitFor ([&] { return countPixelsChanged (withTile, run.grab(), tile.reduced (12, 8)) < tile.getWidth(); }, 10000))
            << "the tile did not come back";
        saveScreenshot (run.grab(), run.name + " undone");
        EXPECT_TRUE (pressCtrlSUntil (run.displayName(), [&] { return savedThreshold (run.editFile) > -29.0f; }, 15000))
            << "the saved Threshold is " << savedThreshold (run.editFile);

        // The turn was a step of its own: the next undo takes it back and keeps the compressor.
        ASSERT_TRUE (run.xdo ({ "key", "ctrl+z" }));
        EXPECT_TRUE (pressCtrlSUntil (run.displayName(), [&] { return std::abs (savedThreshold (run.editFile) + 30.0f) < 0.01f; }, 15000))
            << "the saved Threshold is " << savedThreshold (run.editFile);
    });
}

TEST_F (PluginUndoStepsScreenTest, TwoDragsOfATilesFaderAreTwoUndoSteps)
{
    juce::Rectangle<int> tileInList;
    quorvelle::CompressorAudioProcessor compressor;
    const auto editFile = writeEditWithSuiteEffect (temp.folder, compressor, quorvelle::CompressorAudioProcessor::getEffectInfo(),
                                                    suiteEffectWindowListWidth(), tileInList);

    forEachColourScheme (temp.folder, suiteEffectWindowRuns ("tile fader undo steps"), [&] { return editFile; }, [&] (ColourSchemeRun& run)
    {
        const auto start = savedSecondTrackLevel (run.editFile);
        ASSERT_GT (start, 0.0);

        // The second track's volume tile, first in its row below the compressor's tile;
        // its small fader at the tile's left.
        const auto tile = suiteEffectWindowTileOnScreen (tileInList).translated (20, 60);
        const juce::Point<int> fader (tile.getX() + 25, tile.getCentreY() + 2);
        ASSERT_TRUE (waitFor ([&] { return countPixelsUnlike (run.grab(), tile.reduced (12, 8), getSchemeColour (run.scheme, "background"), 12) > 0; },
                              run.settleTimeoutMs()));
        saveScreenshot (run.grab(), run.name + " before");

        const auto drag = [&] (int dy)
        {
            if (! run.xdo ({ "mousemove", std::to_string (fader.x), std::to_string (fader.y), "sleep", "0.3", "mousedown", "1" }))
                return false;

            for (int i = 1; i <= 6; ++i)
                if (! run.xdo ({ "mousemove", std::to_string (fader.x), std::to_string (fader.y + dy * i / 6), "sleep", "0.05" }))
                    return false;

            return run.xdo ({ "mouseup", "1", "sleep", "0.5" });
        };

        ASSERT_TRUE (drag (-40));
        ASSERT_TRUE (drag (40));
        saveScreenshot (run.grab(), run.name + " dragged");

        // One undo takes back the second drag alone: the level is the first drag's.
        ASSERT_TRUE (run.xdo ({ "windowfocus", "--sync", std::to_string (run.app.window), "key", "ctrl+z" }));
        EXPECT_TRUE (pressCtrlSUntil (run.displayName(), [&] { const auto l = savedSecondTrackLevel (run.editFile); return l > start + 0.01; }, 15000))
            << "the saved level is " << savedSecondTrackLevel (run.editFile) << ", " << start << " before the drags";
        saveScreenshot (run.grab(), run.name + " undone");
    });
}
