// The real application on an X display of the test's own, opened on an edit whose first
// track holds an unwired rack: a double-click on the rack's tile opens the rack editor;
// two wires dragged with the mouse cross the rack's channels; the editor closes; the edit
// saved with ctrl+S holds the wiring, and the saved rack renders a stereo clip with its
// left and right channels swapped. A rack input removed by its pin's menu in the editor
// shows at once in the rack instance's panel, as the panel shows it anew. In both colour
// schemes.

#include "../../../quorvelle_XTestSupport.h"
#include "../../../quorvelle_ScreenTestEdits.h"
#include "../../quorvelle_LookAndFeelTestSupport.h"
#include "../../propertypanels/quorvelle_PanelScreenGeometry.h"

#include <ui/edit/TrackComponent.h>
#include <ui/edit/TrackComponentHolder.h>
#include <ui/edit/plugins/FilterComponent.h>
#include <ui/mainwindow/MainWindow.h>
#include <ui/mainwindow/MainWindowContent.h>
#include <ui/plugins/rack/RackEditor.h>
#include <tests/engine/model/export/quorvelle_RenderTestHelpers.h>

#include <quorvelle_engine/audio_files/quorvelle_AudioFormatManager.h>
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/edit/quorvelle_EditViewState.h>
#include <quorvelle_engine/model/tracks/quorvelle_AudioTrack.h>
#include <quorvelle_engine/plugins/quorvelle_AudioFilterList.h>
#include <quorvelle_engine/plugins/internal/racks/quorvelle_RackFilterTypeList.h>
#include <quorvelle_engine/selection/quorvelle_SelectionManager.h>
#include <quorvelle_engine/utilities/quorvelle_ModelIds.h>
#include <quorvelle_TestEdits.h>

#include <iostream>

using namespace quorvelle_app_test;
using namespace quorvelle_engine;

namespace
{
    constexpr int seed = 11;

    quorvelle_test::WaveFileFormat clipFormat()
    {
        quorvelle_test::WaveFileFormat f;
        f.seconds = 2.0;
        return f;
    }

    class RackEditorScreenTest  : public LookAndFeelTest
    {
    protected:
        /** The edit: an unwired rack named "Crossover" on track 1; sets
            where the rack's tile is in a track list of that width.
        */
        juce::File createEdit (int listWidth)
        {
            quorvelle_test::TestEditSetup setup;
            setup.numTracks = 2;
            setup.addFilters = [] (int, AudioFilterList&) {};

            return writeProjectEdit (temp.folder, setup, [&] (Edit& edit)
            {
                auto& view = edit.getViewState();
                view.viewLeft = 0.0;
                view.viewRight = 40.0;
                view.filtersVisible = true;
                setAudioTrackRowHeights (edit, 60.0);

                auto rack = getRackList (edit)->addNewRackType();
                ASSERT_NE (rack, nullptr);
                rack->rackName = "Crossover";
                auto* track = edit.getTracksOfType<AudioTrack>()[0];
                ASSERT_NE (track->getFilterList()->insertFilter (RackFilter::create (*rack), 0), nullptr);

                SelectionManager selection;
                TrackComponentHolder list (edit, view, selection);
                list.setBounds (0, 0, listWidth, 800);
                auto* row = list.getRowFor (track);
                ASSERT_NE (row, nullptr);
                row->updateFilters();
                ASSERT_GT (row->getNumFilterComponents(), 0);
                auto* tile = row->getFilterComponent (0);
                ASSERT_NE (dynamic_cast<RackFilter*> (&tile->getFilter()), nullptr);
                tileInList = list.getLocalArea (tile, tile->getLocalBounds());
            });
        }

        juce::Rectangle<int> tileInList;
    };

    /** How the rack editor window lays out its content: the JUCE title bar and the
        resizable border around the content; the panes as the content places them.
    */
    struct EditorLayout
    {
        explicit EditorLayout (juce::Rectangle<int> window)
        {
            const int border = 4, titleBar = 26;
            content = window.withTrimmedLeft (border).withTrimmedRight (border)
                            .withTrimmedTop (border + titleBar).withTrimmedBottom (border);
            const int detail = std::min (content.getHeight() / 2, RackEditorClasses::RackEditorContentComp::detailPanelHeight);
            canvas = content.withTrimmedBottom (detail).reduced (RackEditorClasses::RackEditorContentComp::ioPanelWidth, 0);
        }

        /** The centre of a rack pin of three on the canvas. */
        juce::Point<int> pin (bool input, int index) const
        {
            const int y = canvas.getHeight() * (index + 1) / 4;
            return { input ? canvas.getX() + 20 : canvas.getRight() - 20, canvas.getY() + y };
        }

        juce::Rectangle<int> content, canvas;
    };

    std::string str (int v)     { return std::to_string (v); }
}

TEST_F (RackEditorScreenTest, ARackOpensFromItsTileAndWiresDraggedInItSwapTheRenderedChannels)
{
    if (const auto missing = findMissingScreenTestTools(); ! missing.empty())
        GTEST_SKIP() << missing;

    const juce::Point<int> size (1600, 1000);
    const int tabTop = MainWindow::menuBarHeight + MainWindowContent::tabBarDepth;
    const int listTop = tabTop + 39, listLeft = 4;
    const int listWidth = size.x - 8 - zoomBarThickness;

    JackScreenSession session;
    ASSERT_TRUE (session.start (temp.folder, "1600x1000x24"));
    auto& server = session.server;
    auto& x = *session.x;
    const auto xdo = [&] (std::vector<std::string> args) { return runXdotool (server.displayName, std::move (args)); };

    for (const char* scheme : { "Default", "Light Scheme" })
    {
        SCOPED_TRACE (scheme);
        const juce::String name = juce::String ("rack editor ") + scheme;
        const auto editFile = createEdit (listWidth);
        ASSERT_FALSE (tileInList.isEmpty());

        const AppHome home (temp.folder.getChildFile (name.removeCharacters (" -")));
        ASSERT_TRUE (prepareJackHome (home, juce::String (scheme) != "Default", editFile));

        ApplicationOnScreen app (session);
        ASSERT_TRUE (app.start (home, { editFile.getFullPathName().toStdString() }, size));

        const auto grab = [&] (juce::Rectangle<int> area) { return x.grabScreen (area); };
        const auto tile = tileInList.translated (listLeft, listTop);
        const auto background = getSchemeColour (scheme, "background");

        juce::Image shot;
        EXPECT_TRUE (waitFor ([&] { shot = app.grab();
                                    return countPixelsUnlike (shot, tile.reduced (6, 6), background, 12) > 20; }, 30000))
            << home.getLogFile().loadFileAsString();

        // A double-click on the rack's tile opens its editor, titled after the rack.
        ASSERT_TRUE (xdo ({ "mousemove", str (tile.getCentreX()), str (tile.getCentreY()), "click", "--repeat", "2", "--delay", "80", "1" }));

        // The window may be made again once it has found its place on top: look it up
        // by its title until it has an area.
        const auto editorBounds = [&]
        {
            for (auto w : x.findViewableWindows ("Plugin Rack: Crossover"))
                if (const auto b = x.getScreenBounds (w); ! b.isEmpty())
                    return b;

            return juce::Rectangle<int>();
        };

        EXPECT_TRUE (waitFor ([&] { return ! editorBounds().isEmpty(); }, 20000))
            << "no rack editor window; windows: " << x.listViewableWindows().size();
        ASSERT_FALSE (editorBounds().isEmpty());
        // Drawn and at rest: the same picture at the same place in three grabs running.
        juce::Image editorShot;
        ASSERT_TRUE (waitForSteadyPicture ([&] { return grab (editorBounds()); }, editorShot)) << "the rack editor";
        const auto editorArea = editorBounds();
        const EditorLayout layout (editorArea);
        saveScreenshot (editorShot, name + " opened");

        // Its title is drawn in its title bar, between the close button at the left and
        // the panel and lock buttons at the right: ink unlike the bar's own colour there.
        {
            const juce::Rectangle<int> title (4 + 40, 4 + 3, editorArea.getWidth() - 8 - 40 - 110, 20);
            const auto barColour = editorShot.getPixelAt (title.getX(), title.getY());   // the centred title leaves the ends bare
            EXPECT_GT (countPixelsUnlike (editorShot, title, barColour, 60), 150)
                << "no title drawn in " << title.toString() << " of the window at " << editorArea.toString();
        }

        // The empty rack shows its audio pins on the canvas where the layout puts them,
        // in the scheme's pin colour.
        const auto full = app.grab();
        const auto pinColour = getSchemeColour (scheme, "rackEditorAudioConnector");

        for (bool input : { true, false })
            for (int i = 1; i <= 2; ++i)
            {
                const auto p = layout.pin (input, i);
                const juce::Rectangle<int> around (p.x - 3, p.y - 3, 7, 7);
                EXPECT_GE (around.getWidth() * around.getHeight() - countPixelsUnlike (full, around, pinColour, 40), 10)
                    << (input ? "input " : "output ") << i << " at " << p.toString().toStdString() << ", pin colour " << describe (pinColour);
            }

        // Two wires: input 1 to output 2 and input 2 to output 1, each dragged in steps as a
        // hand moves (the pauses pace the drag); each is drawn on the canvas once let go.
        const juce::Rectangle<int> canvasArea (0, 0, layout.canvas.getWidth(), layout.canvas.getHeight());
        const auto dragWire = [&] (juce::Point<int> from, juce::Point<int> to)
        {
            const auto unwired = grab (layout.canvas);
            ASSERT_TRUE (xdo ({ "mousemove", str (from.x), str (from.y), "mousedown", "1" }));

            for (int step = 1; step <= 8; ++step)
            {
                const auto p = from + (to - from) * step / 8;
                ASSERT_TRUE (xdo ({ "mousemove", str (p.x), str (p.y) }));
                juce::Thread::sleep (40);
            }

            ASSERT_TRUE (xdo ({ "mouseup", "1" }));
            ASSERT_TRUE (waitFor ([&] { return countPixelsChanged (unwired, grab (layout.canvas), canvasArea) > 100; }, 5000))
                << "no wire drawn from " << from.toString() << " to " << to.toString();
        };

        const auto before = grab (layout.canvas);
        dragWire (layout.pin (true, 1), layout.pin (false, 2));
        dragWire (layout.pin (true, 2), layout.pin (false, 1));
        ASSERT_TRUE (xdo ({ "mousemove", str (layout.canvas.getCentreX()), str (layout.canvas.getBottom() - 5) }));

        // The wires cross in the middle of the canvas, where it was empty before; the
        // picture is taken once the pin the pointer left is no longer lit.
        juce::Image wired;
        ASSERT_TRUE (waitForSteadyPicture ([&] { return grab (layout.canvas); }, wired)) << "the wired canvas";
        saveScreenshot (grab (editorArea), name + " wired");
        const int crossingY = (layout.pin (true, 1).y + layout.pin (true, 2).y) / 2 - layout.canvas.getY();
        const auto crossing = juce::Rectangle<int> (layout.canvas.getWidth() / 2 - 10, crossingY - 10, 20, 20);
        EXPECT_GT (meanPixelDifference (wired, before, crossing), 5.0);

        // The I/O-panels button in the title bar (26 pixels wide, its left edge 64 pixels
        // from the title bar's right end) hides both panels: the canvas takes their place.
        const juce::Rectangle<int> leftPanel (layout.content.getX() + 10, layout.canvas.getY() + 10, 120, 60);
        const auto withPanels = grab (leftPanel);
        const juce::Point<int> ioButton (editorArea.getRight() - 4 - 64 + 13, editorArea.getY() + 4 + 13);
        const auto leftPanelDifference = [&]
        {
            return meanPixelDifference (grab (leftPanel), withPanels, { 0, 0, leftPanel.getWidth(), leftPanel.getHeight() });
        };

        ASSERT_TRUE (xdo ({ "mousemove", str (ioButton.x), str (ioButton.y), "click", "1" }));
        EXPECT_TRUE (waitFor ([&] { return leftPanelDifference() > 5.0; }, 5000))
            << "the panels did not hide: a mean difference of " << leftPanelDifference();
        juce::Image hidden;
        ASSERT_TRUE (waitForSteadyPicture ([&] { return grab (editorArea); }, hidden)) << "the editor without its panels";
        saveScreenshot (hidden, name + " panels hidden");
        ASSERT_TRUE (xdo ({ "mousemove", str (ioButton.x), str (ioButton.y), "click", "1" }));
        EXPECT_TRUE (waitFor ([&] { return leftPanelDifference() < 2.0; }, 5000))
            << "the panels did not come back: a mean difference of " << leftPanelDifference();

        // Closing the editor deletes its window.
        for (auto w : x.findViewableWindows ("Plugin Rack: Crossover"))
            x.requestClose (w);

        EXPECT_TRUE (waitFor ([&] { return x.findViewableWindows ("Plugin Rack: Crossover").empty(); }, 10000))
            << "the rack editor did not close";

        // Saved from the main window, the edit renders with its channels swapped.
        const auto savedBefore = editFile.getLastModificationTime();
        // The editor had the keyboard; the main window gets it back for the key.
        ASSERT_TRUE (xdo ({ "windowfocus", std::to_string (app.window) }));
        ASSERT_TRUE (clickAt (server.displayName, { 800, listTop + 400 }));
        ASSERT_TRUE (waitForInputFocus (x, app.window, 5000)) << "the main window did not get the keyboard back";
        ASSERT_TRUE (xdo ({ "key", "ctrl+s" }));
        EXPECT_TRUE (waitFor ([&] { return editFile.getLastModificationTime() != savedBefore; }, 10000)) << "the edit was not saved"
            << home.getLogFile().loadFileAsString().getLastCharacters (3000);

        app.close (20000);

        {
            // The rack as the application saved it...
            auto saved = std::make_unique<Edit> (ProjectItemID(), Edit::roleNotLiveEdit, nullptr, 1, editFile);
            auto racks = getRackList (*saved)->getTypes();
            ASSERT_EQ (racks.size(), 1);
            EXPECT_EQ (racks[0]->getConnections().size(), 2);
            const auto savedRack = racks[0]->createStateCopy (false);
            racks.clear();
            saved.reset();

            // ... played on a track of the test's own clip, rendered here.
            quorvelle_test::TestEditSetup setup;
            setup.clipFile = [] (int) { return quorvelle_test::getGeneratedWaveFile (seed, clipFormat()); };
            setup.addFilters = [] (int, AudioFilterList&) {};
            auto edit = quorvelle_test::createTestEdit (setup);
            ASSERT_NE (edit, nullptr);
            auto rack = getRackList (*edit)->addNewRackType();
            rack->restoreStateFrom (savedRack);
            ASSERT_EQ (rack->getConnections().size(), 2);
            ASSERT_NE (edit->getTracksOfType<AudioTrack>()[0]->getFilterList()->insertFilter (RackFilter::create (*rack), 0), nullptr);

            const auto wav = home.home.getChildFile ("render.wav");
            quorvelle_test::renderEditToWav (*edit, wav, { 0.0, 1.0 }, 44100.0, 32, 512);
            auto reader = quorvelle_test::createReaderFor (*AudioFileFormatManager::getInstance()->formatWav, wav);
            ASSERT_NE (reader, nullptr);
            const int n = (int) reader->lengthInSamples;
            juce::AudioBuffer<float> rendered (2, n);
            reader->read (&rendered, 0, n, 0, true, true);

            auto correlation = [&] (int renderedChannel, int sourceChannel)
            {
                double xy = 0, xx = 0, yy = 0;

                for (int i = 4000; i < n - 4000; ++i)
                {
                    const double a = rendered.getSample (renderedChannel, i);
                    const double b = quorvelle_test::generatedSampleValue (seed, sourceChannel, i, 44100.0);
                    xy += a * b; xx += a * a; yy += b * b;
                }

                return xx > 0 && yy > 0 ? xy / std::sqrt (xx * yy) : 0.0;
            };

            EXPECT_GT (correlation (0, 1), 0.95);
            EXPECT_GT (correlation (1, 0), 0.95);
        }

        EXPECT_TRUE (getUnexpectedErrorLines (home.getLogFile().loadFileAsString()).isEmpty())
            << home.getLogFile().loadFileAsString();
    }
}

TEST_F (RackEditorScreenTest, RemovingARackInputFromItsPinsMenuShowsInTheRackInstancesPanelAtOnce)
{
    const juce::Point<int> size (1920, 1080);
    const int listTop = MainWindow::menuBarHeight + MainWindowContent::tabBarDepth + 39, listLeft = 4;
    const int listWidth = size.x - 8 - zoomBarThickness;
    const PanelScreenGeometry geometry (size);
    // "Left Input Goes to:" and "Right Input Goes to:", the rack's pins 1 and 2 at first.
    const auto leftInput = geometry.rowBounds (0, 2, 12), rightInput = geometry.rowBounds (0, 3, 12);

    ColourSchemeRuns runs;
    runs.name = "rack input removed";
    runs.warmUpRuns = 0;
    runs.pointer = { 1000, 300 };
    runs.userSettings.set ("popupHelpEnabled", "0");

    forEachColourScheme (temp.folder, runs, [&] { return createEdit (listWidth); },
    [&] (ColourSchemeRun& run)
    {
        auto& x = run.x();
        const auto d = run.displayName();
        const auto tile = tileInList.translated (listLeft, listTop);
        const auto background = getSchemeColour (run.scheme, "background");
        ASSERT_TRUE (waitFor ([&] { return countPixelsUnlike (run.grab(), tile.reduced (6, 6), background, 12) > 20; }, 30000)) << run.log();
        juce::Thread::sleep (500);

        // A double-click on the rack's tile selects it, which shows the rack instance's
        // panel, and opens its editor, which leaves the panel in sight.
        ASSERT_TRUE (run.xdo ({ "mousemove", str (tile.getCentreX()), str (tile.getCentreY()), "click", "--repeat", "2", "--delay", "80", "1" }));
        const auto editorBounds = [&]
        {
            for (auto w : x.findViewableWindows ("Plugin Rack: Crossover"))
                if (const auto b = x.getScreenBounds (w); ! b.isEmpty())
                    return b;

            return juce::Rectangle<int>();
        };

        ASSERT_TRUE (waitFor ([&] { return ! editorBounds().isEmpty(); }, 20000)) << "no rack editor window";
        juce::Image editorShot;
        ASSERT_TRUE (waitForSteadyPicture ([&] { return x.grabScreen (editorBounds()); }, editorShot)) << "the rack editor";
        const EditorLayout layout (editorBounds());
        ASSERT_FALSE (layout.canvas.intersects (geometry.panel));
        ASSERT_TRUE (run.xdo ({ "mousemove", "1000", "300" }));
        juce::Image before;
        ASSERT_TRUE (run.app.waitUntilSteady (before));
        saveScreenshot (before, run.name + " panel");
        const auto panelColour = before.getPixelAt (leftInput.getRight() - 30, leftInput.getCentreY());
        ASSERT_GT (countPixelsUnlike (before, leftInput, panelColour, 60), 30) << "no left input row in the panel";

        // The right-click menu of the canvas's input pin 1, opened at the pointer, offers
        // one row, "Remove this input": clicked.
        const auto pin = layout.pin (true, 1);
        const auto windowsBefore = x.listViewableWindows().size();
        ASSERT_TRUE (clickAt (d, pin, 3));
        ASSERT_TRUE (waitForMoreWindows (x, windowsBefore, 5000)) << "no menu on the rack's input pin";
        juce::Thread::sleep (300);
        saveScreenshot (x.grabScreen ({ 0, 0, size.x, size.y }), run.name + " pin menu");
        ASSERT_TRUE (clickAt (d, pin + juce::Point<int> (60, 14)));
        ASSERT_TRUE (waitFor ([&] { return x.listViewableWindows().size() == windowsBefore; }, 5000)) << "the menu stayed";

        // The editor closed, the panel beneath reads the rack's pins as they now are: its
        // left input goes to pin 1, now "input 2 (right)", its right input to a pin no
        // longer there.
        for (auto w : x.findViewableWindows ("Plugin Rack: Crossover"))
            x.requestClose (w);

        ASSERT_TRUE (waitFor ([&] { return x.findViewableWindows ("Plugin Rack: Crossover").empty(); }, 10000)) << "the rack editor did not close";
        ASSERT_TRUE (run.xdo ({ "mousemove", "1000", "300" }));
        juce::Image removed;
        ASSERT_TRUE (run.app.waitUntilSteady (removed));
        saveScreenshot (removed, run.name + " removed");
        EXPECT_GT (countPixelsChanged (before, removed, leftInput), 10) << "the left input's row kept the removed pin's name";
        EXPECT_GT (countPixelsChanged (before, removed, rightInput), 10) << "the right input's row kept a pin that is gone";

        // The same rows as the panel shows for the rack selected anew.
        ASSERT_TRUE (clickAt (d, { 1000, listTop + 600 }));
        juce::Image deselected;
        ASSERT_TRUE (run.app.waitUntilSteady (deselected));
        ASSERT_TRUE (run.app.clickUntilAreaChanges (tile.getCentre(), deselected, geometry.panel));
        ASSERT_TRUE (run.xdo ({ "mousemove", "1000", "300" }));
        juce::Image anew;
        ASSERT_TRUE (run.app.waitUntilSteady (anew));
        saveScreenshot (anew, run.name + " selected anew");
        EXPECT_LE (countPixelsChanged (anew, removed, leftInput), 2);
        EXPECT_LE (countPixelsChanged (anew, removed, rightInput), 2);
    });
}
