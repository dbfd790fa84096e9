// The real application on an X display of the test's own, opened on an edit whose first
// track holds the suite's multi-tap delay with one tap at 500 ms: a click on the delay's
// tile opens its own editor in the plug-in window; dragging the tap's handle to the right
// with the mouse lengthens the tap's delay, which the saved edit holds and a render of the
// saved state plays as a later echo, in both colour schemes.

#include "../../quorvelle_XTestSupport.h"
#include "../../quorvelle_ScreenTestEdits.h"
#include "../quorvelle_LookAndFeelTestSupport.h"

#include <ui/edit/TrackComponent.h>
#include <ui/edit/TrackComponentHolder.h>
#include <ui/edit/plugins/FilterComponent.h>
#include <ui/mainwindow/MainWindow.h>
#include <ui/mainwindow/MainWindowContent.h>

#include <quorvelle_effects/quorvelle_EffectSuite.h>
#include <quorvelle_effects/delays/quorvelle_DelayDesignerAudioProcessor.h>
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/edit/quorvelle_EditViewState.h>
#include <quorvelle_engine/model/tracks/quorvelle_AudioTrack.h>
#include <quorvelle_engine/plugins/quorvelle_AudioFilterList.h>
#include <quorvelle_engine/plugins/quorvelle_FilterManager.h>
#include <quorvelle_engine/plugins/vst/quorvelle_VSTPlugin.h>
#include <quorvelle_engine/selection/quorvelle_SelectionManager.h>
#include <quorvelle_engine/utilities/quorvelle_ModelIds.h>
#include <quorvelle_TestEdits.h>

using namespace quorvelle_app_test;
using namespace quorvelle_engine;

namespace
{
    using DD = quorvelle::DelayDesignerAudioProcessor;

    class DelayDesignerWindowScreenTest  : public LookAndFeelTest
    {
    protected:
        /** The edit, with the multi-tap delay (tap 1 alone, at 500 ms) first on track 1;
            sets where its tile is in the track list of that width.
        */
        juce::File createEdit (int listWidth)
        {
            quorvelle::installEffectSuite (*FilterManager::getInstance());
            quorvelle_test::TestEditSetup setup;
            setup.numTracks = 2;

            DD delay;
            set (delay, tapDelay, 500.0f);
            set (delay, DD::getTapParameterIndex (0, DD::tapEnableField), 1.0f);
            juce::MemoryBlock block;
            delay.getStateInformation (block);

            return writeProjectEdit (temp.folder, setup, [&] (Edit& edit)
            {
                auto& view = edit.getViewState();
                view.viewLeft = 0.0;
                view.viewRight = 40.0;
                view.filtersVisible = true;
                setAudioTrackRowHeights (edit, 60.0);

                auto state = VSTPlugin::create (quorvelle::createPluginDescription (DD::getEffectInfo()));
                state.setProperty (ModelIds::state, block.toBase64Encoding(), nullptr);
                auto* track = edit.getTracksOfType<AudioTrack>()[0];
                ASSERT_NE (track->getFilterList()->insertFilter (state, 0), nullptr);

                SelectionManager selection;
                TrackComponentHolder list (edit, view, selection);
                list.setBounds (0, 0, listWidth, 800);
                auto* row = list.getRowFor (track);
                ASSERT_NE (row, nullptr);
                row->updateFilters();
                ASSERT_GT (row->getNumFilterComponents(), 0);
                auto* tile = row->getFilterComponent (0);
                tileInList = list.getLocalArea (tile, tile->getLocalBounds());
            });
        }

        static void set (DD& p, int index, float v)
        {
            auto* parameter = p.getRangedParameter (index);
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (v));
        }

        /** The multi-tap delay's saved state in the edit file, restored into a processor;
            false when the file holds none.
        */
        static bool loadSavedDelay (const juce::File& editFile, DD& delay)
        {
            std::function<const juce::XmlElement* (const juce::XmlElement&)> find = [&] (const juce::XmlElement& e) -> const juce::XmlElement*
            {
                if (e.hasTagName ("FILTER") && e.getStringAttribute ("name").contains ("Echo Workbench") && e.hasAttribute ("state"))
                    return &e;

                for (auto* child : e.getChildIterator())
                    if (auto* found = find (*child))
                        return found;

                return nullptr;
            };

            const auto xml = juce::parseXML (editFile);

            if (xml == nullptr)
                return false;

            auto* plugin = find (*xml);

            if (plugin == nullptr)
                return false;

            juce::MemoryBlock block;

            if (! block.fromBase64Encoding (plugin->getStringAttribute ("state")))
                return false;

            delay.setStateInformation (block.getData(), (int) block.getSize());
            return true;
        }

        /** The delay of the first echo of a click, in milliseconds. */
        static double renderEchoDelay (DD& delay)
        {
            const double rate = 44100.0;
            const int block = 512, total = (int) (rate * 6.0) / block * block;
            delay.prepareToPlay (rate, block);
            juce::AudioBuffer<float> buffer (2, block);
            juce::MidiBuffer midi;
            int bestAt = -1;

            // The click comes in the third block, once the taps' fades are over.
            const int clickAt = 2 * block;

            for (int start = 0; start < total; start += block)
            {
                buffer.clear();

                if (start == clickAt)
                    buffer.setSample (0, 0, 1.0f);

                delay.processBlock (buffer, midi);

                // Past the dry click itself.
                for (int i = 0; i < block; ++i)
                    if (start + i > clickAt + 64 && bestAt < 0 && std::abs (buffer.getSample (0, i)) > 0.05f)
                        bestAt = start + i - clickAt;
            }

            return bestAt < 0 ? -1.0 : bestAt * 1000.0 / rate;
        }

        static constexpr int tapDelay = DD::getTapParameterIndex (0, DD::delayMsField);
        juce::Rectangle<int> tileInList;
    };
}

TEST_F (DelayDesignerWindowScreenTest, TheDesignersEditorOpensFromItsTileAndDraggingATapLengthensItsEcho)
{
    if (const auto missing = findMissingScreenTestTools(); ! missing.empty())
        GTEST_SKIP() << missing;

    const juce::Point<int> size (1600, 1000);
    const int tabTop = MainWindow::menuBarHeight + MainWindowContent::tabBarDepth;
    const int listTop = tabTop + 39, listLeft = 4;
    const int listWidth = size.x - 8 - 14;
    const auto editFile = createEdit (listWidth);
    ASSERT_FALSE (tileInList.isEmpty());

    {
        DD before;
        ASSERT_TRUE (loadSavedDelay (editFile, before));
        ASSERT_NEAR (before.getParameterValueInUnits (tapDelay), 500.0f, 0.01f);
        ASSERT_NEAR (renderEchoDelay (before), 500.0, 1.0) << "the echo before the tap moves";
    }

    JackScreenSession session;
    ASSERT_TRUE (session.start (temp.folder, "1600x1000x24"));
    auto& server = session.server;
    auto& x = *session.x;

    for (const char* scheme : { "Default", "Light Scheme" })
    {
        SCOPED_TRACE (scheme);
        const juce::String name = juce::String ("delay designer window ") + scheme;
        const AppHome home (temp.folder.getChildFile (name.removeCharacters (" -")));
        const auto& edit = editFile;
        DD atStart;
        ASSERT_TRUE (loadSavedDelay (edit, atStart));
        const float startMs = atStart.getParameterValueInUnits (tapDelay);
        ASSERT_TRUE (prepareJackHome (home, juce::String (scheme) != "Default", edit));

        ChildProcess child;
        const auto output = home.home.getChildFile ("output.txt");
        unsigned long window = 0;
        ASSERT_TRUE (startApplicationWindow (child, x, { edit.getFullPathName().toStdString() },
                                             home.getEnvironment (server.displayName, session.jack.getServerName()), output, window));
        ASSERT_TRUE (resizeUntilItHolds (x, window, size)) << output.loadFileAsString();

        const auto grab = [&] { return x.grabScreen ({ 0, 0, size.x, size.y }); };
        const auto tile = tileInList.translated (listLeft, listTop);
        const auto background = getSchemeColour (scheme, "background");
        EXPECT_TRUE (waitFor ([&] { return countPixelsUnlike (grab(), tile.reduced (12, 8), background, 12) > 0; }, 30000))
            << home.getLogFile().loadFileAsString();

        // A click on the tile opens the plug-in window with the delay's own editor.
        const auto windowsBefore = x.listViewableWindows().size();
        ASSERT_TRUE (runXdotool (server.displayName, { "mousemove", std::to_string (tile.getCentreX()), std::to_string (tile.getCentreY()), "click", "1" }));
        ASSERT_TRUE (waitFor ([&] { return x.listViewableWindows().size() > windowsBefore; }, 20000)) << "no editor window appeared";

        unsigned long editorWindow = 0;

        for (auto& w : x.listViewableWindows())
            if (w.first != window && w.second.contains ("#QEcho Workbench"))
                editorWindow = w.first;

        ASSERT_NE (editorWindow, 0u) << describeWindows (x, window);
        juce::Rectangle<int> area;
        ASSERT_TRUE (waitFor ([&] { area = x.getScreenBounds (editorWindow); return area.getWidth() >= 1000 && area.getHeight() >= 650; }, 10000))
            << area.toString();

        // The editor fills the window's content, 5 pixels in from its sides and bottom.
        const juce::Point<int> editor (area.getX() + 5, area.getBottom() - 5 - 650);

        // The tap editor spans 156 .. 844 of the editor and shows 0 .. 2 s of a strip of 3440
        // pixels: tap 1's handle (16 x 20) stands at 156 + 3424 t / 10, 572 .. 592 down
        // (171 pixels in for 0.5 s).
        const int column = juce::roundToInt (3424.0f * startMs / 10000.0f);
        const juce::Point<int> handle = editor + juce::Point<int> (156 + column + 8, 44 + 20 + 508 + 10);
        const juce::Rectangle<int> handleArea (handle.x - 8, handle.y - 10, 16, 20);
        const juce::Rectangle<int> target = handleArea.translated (171, 0);
        juce::Image before;
        ASSERT_TRUE (waitFor ([&]
        {
            before = grab();
            const auto empty = before.getPixelAt (handleArea.getX() + 100, handleArea.getY());
            return countPixelsUnlike (before, handleArea.reduced (2), empty, 30) > 100;
        }, 10000)) << "the handle was never drawn";
        juce::Thread::sleep (300);
        before = grab();
        saveScreenshot (before, name);

        // Dragged 171 pixels to the right with the mouse: half a second later.
        std::vector<std::string> gesture { "mousemove", std::to_string (handle.x), std::to_string (handle.y), "mousedown", "1" };

        for (int step = 1; step <= 9; ++step)
            for (auto& s : { std::string ("mousemove"), std::to_string (handle.x + 19 * step), std::to_string (handle.y),
                             std::string ("sleep"), std::string ("0.05") })
                gesture.push_back (s);

        gesture.push_back ("mouseup");
        gesture.push_back ("1");
        ASSERT_TRUE (runXdotool (server.displayName, gesture));
        ASSERT_TRUE (runXdotool (server.displayName, { "mousemove", std::to_string (area.getX() + 3), std::to_string (area.getBottom() - 3) }));

        // The handle now stands half a second later, and its old place is empty.
        juce::Image after;
        EXPECT_TRUE (waitFor ([&] { after = grab(); return meanPixelDifference (before, after, target) > 10.0; }, 10000));
        juce::Thread::sleep (300);
        after = grab();
        saveScreenshot (after, name + " tap moved");
        EXPECT_GT (meanPixelDifference (before, after, handleArea), 10.0);

        // Closed, and the edit saved from the main window: the file holds the longer delay
        // (the second run starts from the first one's), and its state renders the echo later.
        x.requestClose (editorWindow);
        ASSERT_TRUE (waitFor ([&]
        {
            for (auto& w : x.listViewableWindows())
                if (w.first == editorWindow)
                    return false;

            return true;
        }, 10000)) << "the editor did not close";

        // The main window takes the keys back: focused, and a click on the empty part of its
        // track list, right of where the editor's window stood.
        ASSERT_TRUE (runXdotool (server.displayName, { "windowfocus", "--sync", std::to_string (window) }));
        ASSERT_TRUE (runXdotool (server.displayName, { "mousemove", "1300", "700", "click", "1" }));
        DD saved;
        const auto unsaved = edit.getLastModificationTime();
        int presses = 0;
        EXPECT_TRUE (waitFor ([&]
        {
            if (presses++ % 40 == 0)
                runXdotool (server.displayName, { "key", "ctrl+s" });

            return loadSavedDelay (edit, saved) && saved.getParameterValueInUnits (tapDelay) > startMs + 300.0f;
        }, 15000)) << "saved delay " << saved.getParameterValueInUnits (tapDelay) << " after " << startMs
                   << (edit.getLastModificationTime() != unsaved ? " (the edit was saved)" : " (the edit was never saved)");
        saveScreenshot (grab(), name + " saved");

        // 171 pixels of 3424 for ten seconds: 499 ms later, give or take a pixel.
        const float ms = saved.getParameterValueInUnits (tapDelay);
        EXPECT_NEAR (ms, startMs + 499.4f, 6.0f);
        EXPECT_EQ (saved.getParameterValueInUnits (DD::getTapParameterIndex (1, DD::tapEnableField)), 0.0f) << "no other tap came on";
        EXPECT_NEAR (renderEchoDelay (saved), ms, 1.0) << "the echo follows the tap";

        EXPECT_TRUE (getUnexpectedErrorLines (home.getLogFile().loadFileAsString()).isEmpty())
            << home.getLogFile().loadFileAsString();
    }
}
