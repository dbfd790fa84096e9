// The real application on an X display of the test's own, in both colour schemes, on an
// edit whose first track holds the suite's compressor at a Threshold of -30 dB: the
// Threshold knob turned in the compressor's window, the window closed, the tile deleted
// with the Delete key and the deletion undone with ctrl+Z bring the compressor back at the
// turned Threshold, as the saved edit shows; the next ctrl+Z takes the turn back alone.
// Two drags of the small fader on the second track's volume tile, one ctrl+Z: the first
// drag's level stays.
// The compressor dragged from the plug-in selector onto a track's chain, its Threshold
// turned in the window that opens, the window closed with Escape: ctrl+Z takes back the
// turn alone and the compressor stays, ctrl+shift+Z gives the turned Threshold back.
// The compressor's Threshold mapped to a controller, so that the properties panel's page
// of mappings shows its row: the row dragged, the tile deleted and the deletion undone
// bring the compressor back at the turned Threshold, and the next undo takes the turn
// back alone; two drags of the row a pause apart undo one at a time.

#include "quorvelle_SuiteEffectScreenSupport.h"
#include "quorvelle_PluginSelectorScreenSupport.h"
#include "../quorvelle_LookAndFeelTestSupport.h"
#include "../edit/quorvelle_EditScreenWaits.h"
#include "../../quorvelle_ScreenTestEdits.h"
#include "../propertypanels/quorvelle_PanelScreenGeometry.h"

#include <ui/mainwindow/MainWindow.h>
#include <ui/mainwindow/MainWindowContent.h>
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/edit/quorvelle_EditViewState.h>
#include <quorvelle_engine/model/tracks/quorvelle_AudioTrack.h>
#include <quorvelle_engine/plugins/quorvelle_AudioFilterList.h>
#include <quorvelle_engine/plugins/vst/quorvelle_VSTPlugin.h>
#include <quorvelle_engine/utilities/quorvelle_ModelIds.h>
#include <quorvelle_TestEdits.h>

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

    /** The suite's compressors the saved edit holds. */
    int savedCompressorCount (const juce::File& editFile)
    {
        int n = 0;

        if (auto xml = juce::parseXML (editFile))
            for (auto* t : xml->getChildWithTagNameIterator ("TRACK"))
                for (auto* f : t->getChildWithTagNameIterator ("FILTER"))
                    if (f->getStringAttribute ("type") == "vst" && f->getStringAttribute ("name") == "#QCompressor")
                        ++n;

        return n;
    }

    /** The Threshold a new compressor starts at, in dB. */
    float startingThreshold()
    {
        quorvelle::CompressorAudioProcessor fresh;
        return fresh.getParameterValueInUnits (fresh.findParameterIndex ("threshold"));
    }

    /** An edit as writeEditWithSuiteEffect makes it with the compressor, whose file maps
        the compressor's Threshold to controller 7 of channel 1, as a mapping learnt and
        saved does.
    */
    juce::File writeEditWithMappedThreshold (const juce::File& folder, juce::Rectangle<int>& tileInList)
    {
        quorvelle::CompressorAudioProcessor compressor;
        juce::String fullName, ownerID;

        const auto file = writeEditWithSuiteEffect (folder, compressor, quorvelle::CompressorAudioProcessor::getEffectInfo(),
                                                    suiteEffectWindowListWidth(), tileInList,
                                                    [&] (quorvelle_engine::Edit&, quorvelle_engine::AudioTrack& track)
        {
            for (auto* f : track.getFilterList()->getFilters())
                if (dynamic_cast<quorvelle_engine::VSTPlugin*> (f) != nullptr)
                    for (auto* p : f->getAutomatableParameters())
                        if (p->getParameterName() == "Threshold")
                        {
                            fullName = p->getFullName();
                            ownerID = p->getOwnerID().toString();
                        }
        });

        auto xml = juce::parseXML (file);

        if (xml == nullptr || fullName.isEmpty())
        {
            ADD_FAILURE() << "no Threshold to map";
            return file;
        }

        auto* mappings = xml->getChildByName (ModelIds::CONTROLLERMAPPINGS.toString());

        if (mappings == nullptr)
            mappings = xml->createNewChildElement (ModelIds::CONTROLLERMAPPINGS.toString());

        auto* map = mappings->createNewChildElement (ModelIds::MAP.toString());
        map->setAttribute (ModelIds::id.toString(), 7);
        map->setAttribute (ModelIds::channel.toString(), 1);
        map->setAttribute (ModelIds::param.toString(), fullName);
        map->setAttribute (ModelIds::filterid.toString(), ownerID);
        EXPECT_TRUE (xml->writeTo (file));
        return file;
    }

    /** A project with an edit of four audio tracks of 60-pixel rows, the view from 0 to
        40 s with the plug-ins shown; dropPlace is set to where a plug-in dropped goes
        first in the second track's chain, on the screen of a 1920-pixel window, and rowTops
        to the rows' tops in the track list.
    */
    juce::File writeFourTrackEdit (const juce::File& folder, juce::Rectangle<int>& dropPlace, juce::Array<int>& rowTops)
    {
        quorvelle_test::TestEditSetup setup;
        setup.numTracks = 4;

        return writeProjectEdit (folder, setup, [&] (quorvelle_engine::Edit& edit)
        {
            auto& view = edit.getViewState();
            view.viewLeft = 0.0;
            view.viewRight = 40.0;
            view.filtersVisible = true;
            rowTops = setAudioTrackRowHeights (edit, 60.0);
            const int listWidth = 1920 - 8 - zoomBarThickness;
            dropPlace = findFirstFilterConnectorInList (edit, *edit.getTracksOfType<quorvelle_engine::AudioTrack>()[1], listWidth)
                          .translated (4, MainWindow::menuBarHeight + MainWindowContent::tabBarDepth + 39);
        });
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

TEST_F (PluginUndoStepsScreenTest, ATurnInTheWindowOfAnInsertedPluginIsUndoneAloneAndRedone)
{
    juce::Rectangle<int> dropPlace;
    juce::Array<int> rowTops;
    const auto editFile = writeFourTrackEdit (temp.folder, dropPlace, rowTops);
    ASSERT_FALSE (dropPlace.isEmpty());
    ASSERT_GE (rowTops.size(), 4);
    juce::MemoryBlock original;
    ASSERT_TRUE (editFile.loadFileAsData (original));
    const auto start = startingThreshold();

    ColourSchemeRuns runs;
    runs.name = "inserted plugin undo";
    runs.userSettings.set ("popupHelpEnabled", "0");
    const auto geometry = measurePluginSelectorGeometry (runs.size, {});
    ASSERT_FALSE (geometry.firstTile.isOrigin()) << "no first tile in the measured selector";

    forEachColourScheme (temp.folder, runs, [&]
    {
        EXPECT_TRUE (editFile.replaceWithData (original.getData(), original.getSize()));
        return editFile;
    },
    [&] (ColourSchemeRun& run)
    {
        auto& x = run.x();
        const auto dark = getSchemeColour (run.scheme, "dark");
        const int listTop = MainWindow::menuBarHeight + MainWindowContent::tabBarDepth + 39;
        juce::Image shot;
        const bool shown = waitFor ([&] { shot = run.grab(); return countPixelsUnlike (shot, { 10, listTop + rowTops[3], 80, 40 }, shot.getPixelAt (5, listTop + rowTops[3] + 50), 40) > 20; }, run.settleTimeoutMs());

        if (run.warmUp)
            return;

        ASSERT_TRUE (shown) << run.log();
        ASSERT_TRUE (run.app.waitUntilSteady (shot));
        openPluginSelectorAndSearch (run, geometry, dark, "QCompressor");

        if (HasFatalFailure())
            return;

        dragFirstSelectorTileTo (run, geometry, dark, dropPlace.getCentre());

        if (HasFatalFailure())
            return;

        // The window the insert opens.
        unsigned long window = 0;
        ASSERT_TRUE (waitFor ([&] { return (window = x.findViewableWindow ("Track 2: #QCompressor")) != 0; }, 15000))
            << describeWindows (x, run.app.window);
        juce::Rectangle<int> area;
        ASSERT_TRUE (waitFor ([&] { area = x.getScreenBounds (window); return area.getWidth() > 700; }, 10000));
        ASSERT_TRUE (waitForSteadyPicture (x, area, 10000, shot)) << "the compressor's window kept changing";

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

        // Escape closes the window; the keys go back to the edit.
        ASSERT_TRUE (run.xdo ({ "key", "Escape" }));
        ASSERT_TRUE (waitForWindowGone (x, window, 10000)) << describeWindows (x, run.app.window);
        juce::Thread::sleep (300);
        ASSERT_TRUE (pressCtrlSUntil (run.displayName(), [&] { return savedCompressorCount (run.editFile) == 1 && savedThreshold (run.editFile) > start + 1.0f; }, 15000))
            << "the saved Threshold is " << savedThreshold (run.editFile) << ", " << start << " at the start";
        const auto turned = savedThreshold (run.editFile);

        // One undo takes back the turn alone: the compressor stays, at its starting Threshold.
        ASSERT_TRUE (run.xdo ({ "windowfocus", "--sync", std::to_string (run.app.window), "sleep", "0.3", "key", "ctrl+z" }));
        EXPECT_TRUE (pressCtrlSUntil (run.displayName(), [&] { return std::abs (savedThreshold (run.editFile) - start) < 0.01f; }, 15000))
            << "the saved Threshold is " << savedThreshold (run.editFile) << ", " << start << " at the start";
        EXPECT_EQ (savedCompressorCount (run.editFile), 1) << "the undo took the compressor away";
        saveScreenshot (run.grab(), run.name + " undone");

        // The redo gives the turned Threshold back.
        ASSERT_TRUE (run.xdo ({ "key", "ctrl+shift+z" }));
        EXPECT_TRUE (pressCtrlSUntil (run.displayName(), [&] { return std::abs (savedThreshold (run.editFile) - turned) < 0.01f; }, 15000))
            << "the saved Threshold is " << savedThreshold (run.editFile) << ", " << turned << " turned";
        EXPECT_EQ (savedCompressorCount (run.editFile), 1);
        saveScreenshot (run.grab(), run.name + " redone");
    });
}

TEST_F (PluginUndoStepsScreenTest, ARowTurnedInThePropertiesPanelSurvivesTheDeleteOfItsTileAndItsUndo)
{
    juce::Rectangle<int> tileInList;
    const auto editFile = writeEditWithMappedThreshold (temp.folder, tileInList);
    ASSERT_NEAR (savedThreshold (editFile), -30.0f, 0.01f);
    ASSERT_TRUE (editFile.loadFileAsString().contains ("Threshold\"")) << editFile.loadFileAsString();
    const PanelScreenGeometry geometry ({ 1600, 1000 });

    forEachColourScheme (temp.folder, suiteEffectWindowRuns ("panel row undo steps"), [&] { return editFile; }, [&] (ColourSchemeRun& run)
    {
        // A click on the tile selects the compressor (and opens its window, which Escape closes).
        const auto tile = suiteEffectWindowTileOnScreen (tileInList);
        juce::Rectangle<int> area;
        const auto window = openEditorWindowFromTile (run, tile, "#QCompressor", { 800, 400 }, area);
        ASSERT_NE (window, 0u);
        ASSERT_TRUE (run.xdo ({ "windowfocus", "--sync", std::to_string (run.app.window), "sleep", "0.3", "key", "Escape" }));
        ASSERT_TRUE (waitForWindowGone (run.x(), window, 10000));

        // The panel's page of mappings, whose first row is the Threshold's.
        const auto beforePage = run.grab();
        ASSERT_TRUE (clickAt (run.displayName(), geometry.tabCentre (1, 2)));
        const auto row = geometry.rowBounds (0, 0, 8);
        ASSERT_TRUE (waitFor ([&] { return countPixelsChanged (beforePage, run.grab(), row) > 0; }, 10000)) << "the page of mappings never showed";
        juce::Thread::sleep (500);
        saveScreenshot (run.grab(), run.name + " mappings");

        // Drags the row's slider (its right half) by dx pixels.
        const auto drag = [&] (int fromX, int dx)
        {
            const int y = row.getCentreY();

            if (! run.xdo ({ "mousemove", std::to_string (fromX), std::to_string (y), "sleep", "0.3", "mousedown", "1" }))
                return false;

            for (int i = 1; i <= 6; ++i)
                if (! run.xdo ({ "mousemove", std::to_string (fromX + dx * i / 6), std::to_string (y), "sleep", "0.05" }))
                    return false;

            return run.xdo ({ "mouseup", "1", "sleep", "0.2", "mousemove", "900", "700" });
        };

        const int sliderLeft = row.getX() + row.getWidth() / 2 + 10;
        ASSERT_TRUE (drag (sliderLeft + 20, 60));
        ASSERT_TRUE (pressCtrlSUntil (run.displayName(), [&] { return savedThreshold (run.editFile) > -29.0f; }, 15000))
            << "the saved Threshold is " << savedThreshold (run.editFile);
        const auto first = savedThreshold (run.editFile);

        // A second drag a second later, further up.
        juce::Thread::sleep (1000);
        ASSERT_TRUE (drag (sliderLeft + 80, 60));
        ASSERT_TRUE (pressCtrlSUntil (run.displayName(), [&] { return savedThreshold (run.editFile) > first + 0.5f; }, 15000))
            << "the saved Threshold is " << savedThreshold (run.editFile) << ", " << first << " after the first drag";
        const auto second = savedThreshold (run.editFile);
        saveScreenshot (run.grab(), run.name + " turned");

        // One undo takes back the second drag alone.
        ASSERT_TRUE (run.xdo ({ "windowfocus", "--sync", std::to_string (run.app.window), "sleep", "0.3", "key", "ctrl+z" }));
        EXPECT_TRUE (pressCtrlSUntil (run.displayName(), [&] { return std::abs (savedThreshold (run.editFile) - first) < 0.01f; }, 15000))
            << "the saved Threshold is " << savedThreshold (run.editFile) << ", " << first << " after the first drag, " << second << " after the second";

        // Redone, then the tile deleted with the Delete key.
        ASSERT_TRUE (run.xdo ({ "key", "ctrl+shift+z" }));
        EXPECT_TRUE (pressCtrlSUntil (run.displayName(), [&] { return std::abs (savedThreshold (run.editFile) - second) < 0.01f; }, 15000))
            << "the saved Threshold is " << savedThreshold (run.editFile) << ", " << second << " after the second drag";
        const auto withTile = run.grab();
        ASSERT_TRUE (run.xdo ({ "key", "Delete" }));
        ASSERT_TRUE (waitFor ([&] { return countPixelsChanged (withTile, run.grab(), tile.reduced (12, 8)) > tile.getWidth() * 4; }, 10000))
            << "the tile was not deleted";
        saveScreenshot (run.grab(), run.name + " deleted");
        juce::Thread::sleep (2000);

        // One undo brings it back with the turned Threshold; the next takes back the second drag.
        ASSERT_TRUE (run.xdo ({ "key", "ctrl+z" }));
        ASSERT_TRUE (waitFor ([&] { return countPixelsChanged (withTile, run.grab(), tile.reduced (12, 8)) < tile.getWidth(); }, 10000))
            << "the tile did not come back";
        EXPECT_TRUE (pressCtrlSUntil (run.displayName(), [&] { return std::abs (savedThreshold (run.editFile) - second) < 0.01f; }, 15000))
            << "the saved Threshold is " << savedThreshold (run.editFile) << ", " << second << " turned";
        saveScreenshot (run.grab(), run.name + " undone");

        ASSERT_TRUE (run.xdo ({ "key", "ctrl+z" }));
        EXPECT_TRUE (pressCtrlSUntil (run.displayName(), [&] { return std::abs (savedThreshold (run.editFile) - first) < 0.01f; }, 15000))
            << "the saved Threshold is " << savedThreshold (run.editFile) << ", " << first << " after the first drag";
        EXPECT_EQ (savedCompressorCount (run.editFile), 1);
    });
}
