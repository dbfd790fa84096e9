// The real application on an X display of the test's own, opened on an edit whose first
// track holds the built-in equaliser: a click on its tile shows the equaliser's panel with
// its curve, a drag of a band's point with xdotool raises the band, the curve changes, and
// the edit saved with ctrl+S holds an equaliser that boosts a sine at that band as the
// panel showed; in both colour schemes, with screenshots.

#include "../quorvelle_PanelScreenGeometry.h"
#include "../../../quorvelle_XTestSupport.h"
#include "../../../quorvelle_ScreenTestEdits.h"
#include "../../quorvelle_LookAndFeelTestSupport.h"

#include <ui/edit/TrackComponent.h>
#include <ui/edit/TrackComponentHolder.h>
#include <ui/edit/plugins/FilterComponent.h>
#include <ui/mainwindow/MainWindow.h>
#include <ui/mainwindow/MainWindowContent.h>
#include <ui/properties/UIPropertyPanel.h>
#include <ui/propertypanels/DetailComponentHolder.h>
#include <ui/propertypanels/plugins/EqualiserFilterPanel.h>
#include <tests/engine/plugins/internal/effects/quorvelle_EffectTestHelpers.h>

#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/edit/quorvelle_EditViewState.h>
#include <quorvelle_engine/model/tracks/quorvelle_AudioTrack.h>
#include <quorvelle_engine/plugins/quorvelle_AudioFilterList.h>
#include <quorvelle_engine/plugins/quorvelle_FilterManager.h>
#include <quorvelle_engine/playback/quorvelle_PlayHead.h>
#include <quorvelle_engine/plugins/internal/effects/quorvelle_EqualiserFilter.h>
#include <quorvelle_engine/selection/quorvelle_SelectionManager.h>


using namespace quorvelle_app_test;
using namespace quorvelle_engine;

namespace
{
    /** The saved edit's equaliser state, or an invalid tree. */
    juce::ValueTree savedEqualiser (const juce::File& editFile)
    {
        std::function<juce::ValueTree (const juce::ValueTree&)> find = [&] (const juce::ValueTree& v) -> juce::ValueTree
        {
            if (v.hasType (ModelIds::FILTER) && v[ModelIds::type].toString() == "4bandEq")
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

    /** Plays a steady 1 s sine through an equaliser made from the state, in blocks as
        the engine plays them; the gain of its last quarter, in dB.
    */
    double renderedGainAt (const juce::ValueTree& state, double frequency)
    {
        const double rate = 44100.0;
        const int n = 44100, blockSize = 512;
        auto edit = Edit::createNewEdit();
        auto f = FilterManager::getInstance()->createBuiltInFilter ("4bandEq", AudioFilterCreationInfo (*edit, state.createCopy(), true));

        if (f == nullptr)
            return -1000.0;

        AudioNodePrepareInfo info;
        info.sampleRate = rate;
        info.blockSizeSamples = blockSize;
        f->baseClassInitialise (info);

        auto b = quorvelle_test::makeSine (2, n, frequency, rate, 0.1f);
        const double in = quorvelle_test::rms (b, 0, n - n / 4, n / 4);
        PlayHead playHead;

        for (int start = 0; start < n; start += blockSize)
        {
            const int num = std::min (blockSize, n - start);
            juce::AudioBuffer<float> block (b.getArrayOfWritePointers(), 2, start, num);
            AudioRenderContext rc { playHead, { start / rate, (start + num) / rate }, &block, 0, num, nullptr };
            f->applyToBuffer (rc);
        }

        f->baseClassDeinitialise();
        return 20.0 * std::log10 (quorvelle_test::rms (b, 0, n - n / 4, n / 4) / in);
    }

    class EqualiserPanelScreenTest  : public LookAndFeelTest
    {
    protected:
        /** The edit, with the equaliser first on track 1; notes where its tile is in the
            track list of that width, as the application lays it out.
        */
        juce::File createEdit (int listWidth)
        {
            quorvelle_test::TestEditSetup setup;
            setup.numTracks = 2;

            return writeProjectEdit (temp.folder.getChildFile (juce::Uuid().toString()), setup, [&] (Edit& edit)
            {
                auto& view = edit.getViewState();
                view.viewLeft = 0.0;
                view.viewRight = 40.0;
                view.filtersVisible = true;
                setAudioTrackRowHeights (edit, 60.0);

                auto* track = edit.getTracksOfType<AudioTrack>()[0];
                juce::ValueTree v (ModelIds::FILTER);
                v.setProperty (ModelIds::type, "4bandEq", nullptr);
                ASSERT_NE (track->getFilterList()->insertFilter (v, 0), nullptr);

                tileInList = findFirstFilterTileInList (edit, *track, listWidth);
            });
        }

        juce::Rectangle<int> tileInList;
    };
}

TEST_F (EqualiserPanelScreenTest, DraggingABandOnTheCurveChangesTheSavedEqualisersResponse)
{
    if (const auto missing = findMissingScreenTestTools(); ! missing.empty())
        GTEST_SKIP() << missing;

    const juce::Point<int> size (1920, 1080);
    const int tabTop = MainWindow::menuBarHeight + MainWindowContent::tabBarDepth;
    const int listTop = tabTop + 39, listLeft = 4;
    const int listWidth = size.x - 8 - 14;

    // The properties panel sits in the middle of the edit tab's bottom quarter, its rows on
    // a grid of 32 columns (as the edit tab and the panel holder lay them out).
    const PanelScreenGeometry geometry (size);
    const auto panel = geometry.panel;
    const auto editorArea = geometry.rowBounds (0, 0, 32, 7);
    ASSERT_GT (editorArea.getHeight(), 60);

    // Where the first mid band's point sits at its default 3 kHz and 0 dB, and how far a
    // drag of 30 pixels up raises it.
    float pixelsPerDb = 0.0f;
    juce::Point<int> pointCentre;
    int graphWidth = 0;
    {
        auto edit = Edit::createNewEdit();
        auto* track = edit->insertNewAudioTrack ({}, nullptr);
        juce::ValueTree v (ModelIds::FILTER);
        v.setProperty (ModelIds::type, "4bandEq", nullptr);
        auto f = track->getFilterList()->insertFilter (v, 0);
        auto* eq = dynamic_cast<EqualiserFilter*> (f.get());
        ASSERT_NE (eq, nullptr);
        EqEditorComponent editor (*eq, {});
        editor.setSize (editorArea.getWidth(), editorArea.getHeight());
        editor.refresh();
        pointCentre = editorArea.getPosition() + editor.getPoint (1)->getBounds().getCentre();
        pixelsPerDb = editor.getPixelsPerDb();
        graphWidth = editor.getGraphWidth();
    }

    const int dragUp = 30;
    const float expectedGain = (float) dragUp / pixelsPerDb;

    JackScreenSession session;
    ASSERT_TRUE (session.start (temp.folder, "1920x1200x24"));
    auto& server = session.server;

    for (const char* scheme : { "Default", "Light Scheme" })
    {
        SCOPED_TRACE (scheme);
        const auto editFile = createEdit (listWidth);
        ASSERT_FALSE (tileInList.isEmpty());
        const juce::String name = juce::String ("equaliser panel ") + scheme;
        const AppHome home (temp.folder.getChildFile (name.removeCharacters (" ")));
        ASSERT_TRUE (prepareJackHome (home, juce::String (scheme) != "Default", editFile));
        ASSERT_TRUE (runXdotool (server.displayName, { "mousemove", "1000", "300" }));

        ApplicationOnScreen app (session);
        ASSERT_TRUE (app.start (home, { editFile.getFullPathName().toStdString() }, size));
        const auto grab = [&] { return app.grab(); };

        const auto tile = tileInList.translated (listLeft, listTop);
        const auto tileCore = tile.reduced (12, 8);
        const auto background = getSchemeColour (scheme, "background");

        juce::Image shot;
        EXPECT_TRUE (waitFor ([&] { shot = grab(); return countPixelsUnlike (shot, tileCore, background, 12) > tileCore.getWidth() * tileCore.getHeight() / 3; }, 30000))
            << home.getLogFile().loadFileAsString();
        juce::Thread::sleep (500);
        const auto unselected = grab();
        saveScreenshot (unselected, name + " nothing selected");

        // A click on the tile selects the equaliser: its panel with the curve appears.
        const auto click = tile.getCentre();
        EXPECT_TRUE (app.clickUntilAreaChanges (click, unselected, panel)) << "no equaliser panel appeared";

        ASSERT_TRUE (runXdotool (server.displayName, { "mousemove", "1000", "300" }));
        juce::Thread::sleep (500);
        const auto selected = grab();
        saveScreenshot (selected, name + " equaliser selected");

        // The point's centre square is drawn white (black under the pointer) over its disc.
        const auto centrePixel = selected.getPixelAt (pointCentre.x, pointCentre.y);
        EXPECT_GT (centrePixel.getBrightness(), 0.8f) << "no band point at " << pointCentre.toString();

        // Drag the first mid band's centre 30 pixels up in small steps.
        const auto move = [&] (juce::Point<int> p)
        {
            return runXdotool (server.displayName, { "mousemove", std::to_string (p.x), std::to_string (p.y) });
        };

        ASSERT_TRUE (move (pointCentre + juce::Point<int> (0, 3)));
        ASSERT_TRUE (move (pointCentre));
        juce::Thread::sleep (200);
        ASSERT_TRUE (runXdotool (server.displayName, { "mousedown", "1" }));

        for (int dy = 3; dy <= dragUp; dy += 3)
        {
            ASSERT_TRUE (move (pointCentre - juce::Point<int> (0, dy)));
            juce::Thread::sleep (30);
        }

        ASSERT_TRUE (runXdotool (server.displayName, { "mouseup", "1" }));
        ASSERT_TRUE (runXdotool (server.displayName, { "mousemove", "1000", "300" }));

        // The curve rises around the band: the graph's area above the 0 dB line changes.
        const juce::Rectangle<int> graphAbove (editorArea.getX() + 4, editorArea.getY() + 4,
                                               graphWidth - 8, editorArea.getHeight() / 2 - 8);
        EXPECT_TRUE (waitFor ([&] { return meanPixelDifference (grab(), selected, graphAbove) > 1.0; }, 5000))
            << "the curve did not change";
        juce::Thread::sleep (300);
        saveScreenshot (grab(), name + " band dragged");

        // ctrl+S saves the edit, whose equaliser then has the raised band.
        int presses = 0;
        juce::ValueTree saved;
        EXPECT_TRUE (waitFor ([&]
        {
            if (presses++ % 40 == 0)
                runXdotool (server.displayName, { "key", "ctrl+s" });

            saved = savedEqualiser (editFile);
            return saved.isValid() && (float) saved.getProperty ("midGain1", 0.0f) > 1.0f;
        }, 10000)) << "saved gain: " << saved.getProperty ("midGain1").toString();

        app.close();

        ASSERT_TRUE (saved.isValid());
        const float gain = (float) saved.getProperty ("midGain1");
        const float frequency = (float) saved.getProperty ("midFreq1", 3000.0f);
        EXPECT_NEAR (gain, expectedGain, 1.0f / pixelsPerDb + 0.05f);
        EXPECT_NEAR (frequency, 3000.0f, 150.0f);

        // Played through, the saved equaliser boosts a sine at the band by about its gain,
        // and leaves one far below it alone.
        EXPECT_NEAR (renderedGainAt (saved, frequency), gain, 0.5);
        EXPECT_NEAR (renderedGainAt (saved, 100.0), 0.0, 0.5);

        EXPECT_TRUE (getUnexpectedErrorLines (home.getLogFile().loadFileAsString()).isEmpty())
            << home.getLogFile().loadFileAsString();
    }
}
