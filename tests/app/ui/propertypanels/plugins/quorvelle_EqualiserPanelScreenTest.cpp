// The real application on an X display of the test's own, opened on an edit whose first
// track holds the built-in equaliser: a click on its tile shows the equaliser's panel with
// its curve, a drag of a band's point with xdotool raises the band, the curve changes, and
// the edit saved with ctrl+S holds an equaliser that boosts a sine at that band as the
// panel showed; the LFO's tile dropped on a band's point brings up the menu of the band's
// parameters, which waits for a click that gives the LFO the one clicked; in both colour
// schemes, with screenshots.

#include "quorvelle_FilterPanelScreenSupport.h"
#include "../../quorvelle_LookAndFeelTestSupport.h"
#include "../../edit/quorvelle_LanesOnScreen.h"
#include "../../../quorvelle_DropMenuGestures.h"

#include <ui/edit/LFOComponent.h>
#include <ui/propertypanels/plugins/EqualiserFilterPanel.h>
#include <tests/engine/plugins/internal/effects/quorvelle_EffectTestHelpers.h>

#include <quorvelle_engine/model/automation/quorvelle_LFO.h>
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/tracks/quorvelle_AudioTrack.h>
#include <quorvelle_engine/plugins/quorvelle_AudioFilterList.h>
#include <quorvelle_engine/plugins/quorvelle_FilterManager.h>
#include <quorvelle_engine/playback/quorvelle_PlayHead.h>
#include <quorvelle_engine/plugins/internal/effects/quorvelle_EqualiserFilter.h>


using namespace quorvelle_app_test;
using namespace quorvelle_engine;

namespace
{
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
            return writeEditWithFirstTrackFilter (temp.folder.getChildFile (juce::Uuid().toString()), listWidth, tileInList,
                                                  [] (Edit&, AudioTrack& track)
            {
                juce::ValueTree v (ModelIds::FILTER);
                v.setProperty (ModelIds::type, "4bandEq", nullptr);
                ASSERT_NE (track.getFilterList()->insertFilter (v, 0), nullptr);
            });
        }

        juce::Rectangle<int> tileInList;
    };
}

TEST_F (EqualiserPanelScreenTest, DraggingABandOnTheCurveChangesTheSavedEqualisersResponse)
{
    const FilterPanelScreen screen;

    // The properties panel sits in the middle of the edit tab's bottom quarter, its rows on
    // a grid of 32 columns (as the edit tab and the panel holder lay them out).
    const auto panel = screen.geometry.panel;
    const auto editorArea = screen.geometry.rowBounds (0, 0, 32, 7);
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

    forEachColourScheme (temp.folder, filterPanelRuns ("equaliser panel"), [&]
    {
        auto editFile = createEdit (screen.listWidth);
        EXPECT_FALSE (tileInList.isEmpty());
        return editFile;
    },
    [&] (ColourSchemeRun& run)
    {
        ASSERT_FALSE (tileInList.isEmpty());

        // A click on the tile selects the equaliser: its panel with the curve appears.
        juce::Image unselected;
        EXPECT_TRUE (selectFilterByItsTile (run, screen.tileOnScreen (tileInList), panel, unselected));
        saveScreenshot (unselected, run.name + " nothing selected");

        juce::Image selected;
        ASSERT_TRUE (run.app.waitUntilSteady (selected, 5000, { panel })) << "the equaliser's panel";
        saveScreenshot (selected, run.name + " equaliser selected");

        // The point's centre square is drawn white (black under the pointer) over its disc.
        const auto centrePixel = selected.getPixelAt (pointCentre.x, pointCentre.y);
        EXPECT_GT (centrePixel.getBrightness(), 0.8f) << "no band point at " << pointCentre.toString();

        // Drag the first mid band's centre 30 pixels up in small steps.
        ASSERT_TRUE (run.xdo ({ "mousemove", std::to_string (pointCentre.x), std::to_string (pointCentre.y + 3) }));
        std::vector<juce::Point<int>> path { pointCentre };

        for (int dy = 3; dy <= dragUp; dy += 3)
            path.push_back (pointCentre - juce::Point<int> (0, dy));

        ASSERT_TRUE (dragThrough (run.displayName(), path, 30, 200));
        ASSERT_TRUE (run.xdo ({ "mousemove", "1000", "300" }));

        // The curve rises around the band: the graph's area above the 0 dB line changes.
        const juce::Rectangle<int> graphAbove (editorArea.getX() + 4, editorArea.getY() + 4,
                                               graphWidth - 8, editorArea.getHeight() / 2 - 8);
        EXPECT_TRUE (waitFor ([&] { return meanPixelDifference (run.grab(), selected, graphAbove) > 1.0; }, 5000))
            << "the curve did not change";
        juce::Image dragged;
        EXPECT_TRUE (run.app.waitUntilSteady (dragged, 5000, { panel })) << "the panel after the drag";
        saveScreenshot (dragged, run.name + " band dragged");

        // ctrl+S saves the edit, whose equaliser then has the raised band.
        juce::ValueTree saved;
        EXPECT_TRUE (pressCtrlSUntil (run.displayName(), [&]
        {
            saved = findSavedFilter (run.editFile, "4bandEq");
            return saved.isValid() && (float) saved.getProperty ("midGain1", 0.0f) > 1.0f;
        })) << "saved gain: " << saved.getProperty ("midGain1").toString();

        run.app.close();

        ASSERT_TRUE (saved.isValid());
        const float gain = (float) saved.getProperty ("midGain1");
        const float frequency = (float) saved.getProperty ("midFreq1", 3000.0f);
        EXPECT_NEAR (gain, expectedGain, 1.0f / pixelsPerDb + 0.05f);
        EXPECT_NEAR (frequency, 3000.0f, 150.0f);

        // Played through, the saved equaliser boosts a sine at the band by about its gain,
        // and leaves one far below it alone.
        EXPECT_NEAR (renderedGainAt (saved, frequency), gain, 0.5);
        EXPECT_NEAR (renderedGainAt (saved, 100.0), 0.0, 0.5);
        EXPECT_TRUE (logHasNoUnexpectedErrors (run.home));
    });
}

// The first track holds the equaliser and an LFO, its rows tall enough for the LFO's tile
// above the plug-ins. The equaliser's panel shown, the LFO's tile dragged with real X input
// onto the first mid band's point and let go there brings up the menu of the band's
// frequency, gain and Q, which is still there a second and a half later: a click on "Gain"
// makes the LFO drive that band's gain, and only that, as the saved edit shows.
TEST_F (EqualiserPanelScreenTest, AnLFODroppedOnABandsPointDrivesTheParameterClickedInItsMenu)
{
    const FilterPanelScreen screen;
    const auto editorArea = screen.geometry.rowBounds (0, 0, 32, 7);
    ASSERT_GT (editorArea.getHeight(), 60);

    juce::Rectangle<int> eqTileInList, lfoTile;
    juce::Point<int> pointCentre;
    juce::String lfoId, gainId;

    const auto createEditWithLFO = [&]
    {
        return writeEditWithFirstTrackFilter (temp.folder.getChildFile (juce::Uuid().toString()), screen.listWidth, eqTileInList,
                                              [&] (Edit& edit, AudioTrack& track)
        {
            setAudioTrackRowHeights (edit, 120.0);
            juce::ValueTree v (ModelIds::FILTER);
            v.setProperty (ModelIds::type, "4bandEq", nullptr);
            auto* eq = dynamic_cast<EqualiserFilter*> (track.getFilterList()->insertFilter (v, 0).get());
            ASSERT_NE (eq, nullptr);
            auto* lfo = track.insertNewLFO (-1, nullptr);
            ASSERT_NE (lfo, nullptr);
            lfoId = lfo->itemID.toString();
            gainId = eq->bandParameters[1][1]->paramID;

            // The LFO's tile, where the edit tab lays it out.
            EditTabWindow tab (edit, screen.size);
            auto* row = tab.list->getRowFor (&track);
            ASSERT_NE (row, nullptr);
            row->updateLFOs();
            ASSERT_EQ (row->getNumLFOComponents(), 1);
            lfoTile = tab.onScreen (row->getLFOComponent (0));

            // The first mid band's point in the panel's curve editor.
            EqEditorComponent editor (*eq, {});
            editor.setSize (editorArea.getWidth(), editorArea.getHeight());
            editor.refresh();
            pointCentre = editorArea.getPosition() + editor.getPoint (1)->getBounds().getCentre();
        });
    };

    forEachColourScheme (temp.folder, filterPanelRuns ("equaliser point drop"), createEditWithLFO, [&] (ColourSchemeRun& run)
    {
        ASSERT_FALSE (eqTileInList.isEmpty());
        ASSERT_FALSE (lfoTile.isEmpty());

        juce::Image unselected, selected;
        ASSERT_TRUE (selectFilterByItsTile (run, screen.tileOnScreen (eqTileInList), screen.geometry.panel, unselected));
        ASSERT_TRUE (run.app.waitUntilSteady (selected, 5000, { screen.geometry.panel })) << "the equaliser's panel";
        EXPECT_GT (selected.getPixelAt (pointCentre.x, pointCentre.y).getBrightness(), 0.8f) << "no band point at " << pointCentre.toString();
        saveScreenshot (selected, run.name + " equaliser selected");

        // The menu lists Frequency, Gain and Q: "Gain" is the item above the last.
        dropAndClickMenuItem (run, lfoTile.getCentre(), pointCentre, 1, "the LFO on the mid band");

        if (HasFatalFailure())
            return;

        // Saved with ctrl+S: the equaliser's one parameter with a source is the band's
        // gain, the LFO its source.
        juce::StringPairArray sources;
        EXPECT_TRUE (pressCtrlSUntil (run.displayName(), [&]
        {
            sources.clear();

            for (auto source : findSavedFilter (run.editFile, "4bandEq"))
                if (source.hasType ("AUTOMATIONSOURCE"))
                    sources.set (source["paramName"].toString(), source["lfoSource"].toString());

            return sources.size() > 0;
        })) << "the saved equaliser's parameters have no source";

        EXPECT_EQ (sources.size(), 1) << sources.getDescription();
        EXPECT_EQ (sources[gainId], lfoId) << sources.getDescription();
        saveScreenshot (run.grab(), run.name + " LFO on the gain");
        EXPECT_TRUE (logHasNoUnexpectedErrors (run.home));
    });
}
