// The real application on an X display of the test's own, opened on an edit whose first
// track holds an LFO and a low-pass filter and whose second track is empty, driven with
// real X drags (xdotool): the LFO tile dropped on the filter's tile makes the LFO drive the
// filter's one parameter, its frequency; dropped on the second track's LFO slot it moves
// there; the edit window's new-LFO tile dropped on the first track's LFO row adds a new LFO
// there. The edit saved with ctrl+S holds all three. In the Default and the Light scheme.

#include "../../quorvelle_XTestSupport.h"
#include "../../quorvelle_ScreenTestEdits.h"
#include "quorvelle_StripWindowTestSupport.h"
#include "quorvelle_LanesOnScreen.h"
#include "quorvelle_EditScreenWaits.h"
#include "../../quorvelle_XGestures.h"
#include "../../quorvelle_DropMenuGestures.h"

#include <ui/edit/LFOComponent.h>
#include <ui/edit/LFOConnectorComponent.h>
#include <ui/edit/TrackComponent.h>
#include <ui/edit/TrackComponentHolder.h>
#include <ui/edit/plugins/FilterComponent.h>
#include <ui/mainwindow/MainWindow.h>
#include <ui/mainwindow/MainWindowContent.h>

#include <quorvelle_engine/model/automation/quorvelle_LFO.h>
#include <quorvelle_engine/model/tracks/quorvelle_AudioTrack.h>
#include <quorvelle_engine/plugins/quorvelle_AudioFilterList.h>
#include <quorvelle_engine/selection/quorvelle_SelectionManager.h>
#include <quorvelle_engine/utilities/quorvelle_ModelIds.h>

#include <algorithm>
#include <map>
#include <signal.h>

using namespace quorvelle_app_test;
using namespace quorvelle_engine;

namespace
{
    /** Where the parts the test uses lie on the screen, for a main window of that size at
        the screen's top-left corner, measured on an edit window of the edit made in this
        process, which lays itself out as the application's does.
    */
    struct LFOGeometry
    {
        juce::Rectangle<int> lfoTile, lfoTileBesideASecond, secondLFOTile, filterTile, secondTrackSlot, firstTrackLFORow;
        juce::Point<int> newLFOTile;
        juce::String lfoId, filterId, firstTrackId, secondTrackId, firstParameterId, lastParameterId, parameterAboveLastId, lastLFOParameterId;
        int numParameters = 0;
    };

    /** What the saved edit says: the ids of each track's LFOs, by track id, the LFO ids
        that the AUTOMATIONSOURCE children of the plug-in name, by parameter, and those of
        each LFO's own, by LFO id and parameter.
    */
    struct SavedLFOs
    {
        std::map<juce::String, juce::StringArray> lfosOfTrack;
        juce::StringPairArray filterSources;
        std::map<juce::String, juce::StringPairArray> lfoSources;
    };

    SavedLFOs readSavedLFOs (const juce::File& editFile, const juce::String& filterId)
    {
        SavedLFOs saved;

        if (auto xml = juce::parseXML (editFile))
        {
            for (auto* track : xml->getChildWithTagNameIterator ("TRACK"))
            {
                juce::StringArray ids;

                if (auto* lfos = track->getChildByName ("LFOS"))
                {
                    for (auto* lfo : lfos->getChildWithTagNameIterator ("LFO"))
                    {
                        ids.add (lfo->getStringAttribute ("mediaId"));

                        for (auto* s : lfo->getChildWithTagNameIterator ("AUTOMATIONSOURCE"))
                            saved.lfoSources[lfo->getStringAttribute ("mediaId")].set (s->getStringAttribute ("paramName"),
                                                                                        s->getStringAttribute ("lfoSource"));
                    }
                }

                saved.lfosOfTrack[track->getStringAttribute ("mediaId")] = ids;

                std::function<void (const juce::XmlElement&)> visit = [&] (const juce::XmlElement& e)
                {
                    if (e.hasTagName ("FILTER") && e.getStringAttribute ("id") == filterId)
                        for (auto* s : e.getChildWithTagNameIterator ("AUTOMATIONSOURCE"))
                            saved.filterSources.set (s->getStringAttribute ("paramName"), s->getStringAttribute ("lfoSource"));

                    for (auto* c : e.getChildIterator())
                        visit (*c);
                };

                visit (*track);
            }
        }

        return saved;
    }

    /** How many pixels of the area show the default LFO's palette colour, a yellow green
        (the track headers are grey).
    */
    int countLFOColour (const juce::Image& image, juce::Rectangle<int> area)
    {
        int n = 0;

        for (int yy = area.getY(); yy < area.getBottom(); ++yy)
            for (int xx = area.getX(); xx < area.getRight(); ++xx)
                if (const auto c = image.getPixelAt (xx, yy); c.getGreen() > c.getBlue() + 20 && c.getRed() > c.getBlue() + 10)
                    ++n;

        return n;
    }

    /** Waits until the LFO's tile (the area within it) is drawn, tinted much by its
        colour: the edit has loaded. The last grab goes to shot.
    */
    bool waitForLFOTile (ColourSchemeRun& run, juce::Rectangle<int> tileCore, juce::Image& shot)
    {
        return waitFor ([&] { shot = run.grab(); return countLFOColour (shot, tileCore) > tileCore.getWidth() * tileCore.getHeight() / 4; },
                        run.settleTimeoutMs());
    }

    class LFOTileScreenTest  : public DefaultSchemeAppTest
    {
    protected:
        /** The edit: two audio tracks with 120-pixel rows (tall enough for an LFO row above
            the plug-ins of a track without LFOs), the plug-in column shown; the first track
            holds one LFO and a plug-in of the type. Measures the geometry for that screen size.
        */
        juce::File createEdit (juce::Point<int> screenSize, const char* filterType)
        {
            quorvelle_test::TestEditSetup setup;
            setup.numTracks = 2;

            return writeProjectEdit (temp.folder, setup, [&] (Edit& edit)
            {
                auto& view = edit.getViewState();
                view.viewLeft = 0.0;
                view.viewRight = 40.0;
                view.filtersVisible = true;
                setAudioTrackRowHeights (edit, 120.0);

                auto tracks = edit.getTracksOfType<AudioTrack>();
                auto* first = tracks[0];
                juce::ValueTree filterState (ModelIds::FILTER);
                filterState.setProperty (ModelIds::type, filterType, nullptr);
                auto filter = first->getFilterList()->insertFilter (filterState, 0);
                ASSERT_NE (filter, nullptr);
                ASSERT_GT (filter->getNumAutomatableParameters(), 0);
                geometry.numParameters = filter->getNumAutomatableParameters();

                // The last two items of the plug-in's parameter menu: its tree's last two
                // parameters.
                const auto& nodes = filter->getParameterTreeRoot().subNodes;
                ASSERT_FALSE (nodes.isEmpty());
                ASSERT_NE (nodes.getLast()->parameter, nullptr);
                geometry.lastParameterId = nodes.getLast()->parameter->paramID;

                if (nodes.size() > 1 && nodes[nodes.size() - 2]->parameter != nullptr)
                    geometry.parameterAboveLastId = nodes[nodes.size() - 2]->parameter->paramID;
                auto* lfo = first->insertNewLFO (-1, nullptr);
                ASSERT_NE (lfo, nullptr);
                geometry.lfoId = lfo->itemID.toString();
                geometry.firstTrackId = first->itemID.toString();
                geometry.secondTrackId = tracks[1]->itemID.toString();
                geometry.filterId = filter->itemID.toString();
                geometry.firstParameterId = filter->getAutomatableParameters()[0]->paramID;

                // The window and its track list, put together as the edit tab does.
                EditTabWindow tab (edit, screenSize);
                auto* firstRow = tab.list->getRowFor (first);
                auto* secondRow = tab.list->getRowFor (tracks[1]);
                ASSERT_TRUE (firstRow != nullptr && secondRow != nullptr);
                firstRow->updateFilters();
                firstRow->updateLFOs();
                ASSERT_EQ (firstRow->getNumLFOComponents(), 1);
                ASSERT_GT (firstRow->getNumFilterComponents(), 0);
                ASSERT_EQ (secondRow->getNumLFOConnectors(), 1);

                geometry.lfoTile = tab.onScreen (firstRow->getLFOComponent (0));
                geometry.filterTile = tab.onScreen (firstRow->getFilterComponent (0));
                geometry.secondTrackSlot = tab.onScreen (secondRow->getLFOConnector (0));
                geometry.firstTrackLFORow = juce::Rectangle<int>::leftTopRightBottom (geometry.filterTile.getX(), geometry.lfoTile.getY(),
                                                                                     geometry.lfoTile.getRight() + 40, geometry.lfoTile.getBottom());
                geometry.newLFOTile = tab.onScreen (&tab.window.itemVisibilityPanel->newLFOTile).getCentre();

                // Where the LFO's tile is once a second LFO has joined it on the track.
                auto* second = first->insertNewLFO (-1, nullptr);
                ASSERT_NE (second, nullptr);
                firstRow->updateLFOs();
                ASSERT_EQ (firstRow->getNumLFOComponents(), 2);
                geometry.lfoTileBesideASecond = tab.onScreen (firstRow->getLFOComponent (0));
                geometry.secondLFOTile = tab.onScreen (firstRow->getLFOComponent (1));

                // The last item of an LFO's parameter menu: its tree's last parameter.
                const auto& lfoNodes = lfo->getParameterTreeRoot().subNodes;
                ASSERT_FALSE (lfoNodes.isEmpty());
                ASSERT_NE (lfoNodes.getLast()->parameter, nullptr);
                geometry.lastLFOParameterId = lfoNodes.getLast()->parameter->paramID;
                first->removeLFO (*second);
                firstRow->updateLFOs();
                ASSERT_EQ (firstRow->getNumLFOComponents(), 1);
            });
        }

        /** The runs of these tests: the screen and the window's size, the pointer aside,
            no pop-up help.
        */
        static ColourSchemeRuns runsNamed (const juce::String& name)
        {
            ColourSchemeRuns runs;
            runs.name = name;
            runs.screen = "1600x1000x24";
            runs.size = { 1600, 1000 };
            runs.pointer = { 1590, 990 };
            runs.userSettings.set ("popupHelpEnabled", "0");
            runs.closeTimeoutMs = 20000;
            return runs;
        }

        /** Runs the body in each colour scheme, each run on the edit as it was written. A
            fresh display's first start is kept apart, as in the other screen tests.
        */
        void forEachSchemeOnEdit (const ColourSchemeRuns& runs, const juce::File& editFile,
                                  const std::function<void (ColourSchemeRun&)>& body)
        {
            juce::MemoryBlock original;
            ASSERT_TRUE (editFile.loadFileAsData (original));

            forEachColourScheme (temp.folder, runs, [&]
            {
                EXPECT_TRUE (editFile.replaceWithData (original.getData(), original.getSize()));
                return editFile;
            },
            body);
        }

        LFOGeometry geometry;
    };
}

TEST_F (LFOTileScreenTest, TheLFOTileDrivesAPluginMovesToAnotherTrackAndANewOneIsDropped)
{
    const auto runs = runsNamed ("LFO tile");
    const auto size = runs.size;
    const auto editFile = createEdit (size, "lowpass");
    ASSERT_EQ (geometry.numParameters, 1);
    ASSERT_FALSE (geometry.lfoTile.isEmpty());
    ASSERT_FALSE (geometry.secondTrackSlot.isEmpty());

    const auto str = [] (int v) { return std::to_string (v); };

    forEachSchemeOnEdit (runs, editFile, [&] (ColourSchemeRun& run)
    {
        const auto moveTo = [&] (juce::Point<int> p) { return run.xdo ({ "mousemove", str (p.x), str (p.y) }); };

        // A real drag: press, a first small move that starts it, then steps to the target.
        // The application takes the moves, the press and the release in the order the
        // server sends them: the release drops where the last step went.
        const auto dragFromTo = [&] (juce::Point<int> from, juce::Point<int> to)
        {
            if (! (moveTo (from) && run.xdo ({ "mousedown", "1" }) && moveTo (from + juce::Point<int> (8, 0))))
                                               return false;

            for (int step = 1; step <= 6; ++step)
                if (! moveTo (from + (to - from) * step / 6))
                    return false;

            return run.xdo ({ "mouseup", "1" });
        };

        // The LFO tile is drawn once the edit has loaded.
        const auto tileCore = geometry.lfoTile.reduced (3);
        juce::Image shot;
        const bool tileShown = waitForLFOTile (run, tileCore, shot);

        if (run.warmUp)
            return;

        ASSERT_TRUE (tileShown) << "no LFO tile on the first track";
        EXPECT_TRUE (waitForSteadyPicture (run.app, 10000, shot)) << "the window kept changing after the LFO tile showed";
        saveScreenshot (shot, run.name);

        // 1. The LFO tile dragged onto the low-pass filter's tile: the filter has one
        //    parameter, its frequency, which the LFO now drives (the saved edit shows it).
        ASSERT_TRUE (dragFromTo (geometry.lfoTile.getCentre(), geometry.filterTile.getCentre()));
        EXPECT_TRUE (waitForSteadyPicture (run.app, 5000, shot)) << "the window kept changing after the drop on the filter";
        saveScreenshot (shot, run.name + " dropped on the filter");

        // 2. Dragged onto the second track's slot, the LFO leaves the first track for it.
        const auto slot = geometry.secondTrackSlot;
        const auto slotCore = juce::Rectangle<int> (slot.getCentreX() - 30, slot.getY() + 2, 60, juce::jmax (1, slot.getHeight() - 4));
        ASSERT_TRUE (dragFromTo (geometry.lfoTile.getCentre(), slot.getCentre()));
        EXPECT_TRUE (waitFor ([&] { shot = run.grab(); return countLFOColour (shot, slotCore) > 40 && countLFOColour (shot, tileCore) < 10; }, 5000))
            << "the LFO did not move to the second track";
        ASSERT_TRUE (moveTo ({ size.x - 300, slot.getBottom() + 200 }));
        EXPECT_TRUE (waitForSteadyPicture (run.app, 5000, shot)) << "the window kept changing after the move";
        saveScreenshot (shot, run.name + " moved");

        // 3. The edit window's new-LFO tile dropped on the first track's LFO row adds an LFO there.
        ASSERT_TRUE (dragFromTo (geometry.newLFOTile, geometry.firstTrackLFORow.getCentre()));
        ASSERT_TRUE (moveTo ({ size.x - 300, slot.getBottom() + 200 }));
        EXPECT_TRUE (waitFor ([&] { shot = run.grab(); return countLFOColour (shot, geometry.firstTrackLFORow) > 40; }, 5000))
            << "no new LFO on the first track";
        EXPECT_TRUE (waitForSteadyPicture (run.app, 5000, shot)) << "the window kept changing after the new LFO showed";
        saveScreenshot (shot, run.name + " new LFO");

        // 3b. The new-LFO tile dropped on the filter's tile adds an LFO that drives the
        //     filter's one parameter at once.
        ASSERT_TRUE (dragFromTo (geometry.newLFOTile, geometry.filterTile.getCentre()));
        ASSERT_TRUE (moveTo ({ size.x - 300, slot.getBottom() + 200 }));
        EXPECT_TRUE (waitForSteadyPicture (run.app, 5000, shot)) << "the window kept changing after the new LFO's drop on the filter";
        saveScreenshot (shot, run.name + " new LFO on the filter");

        // 4. Saved with ctrl+S, the edit holds the moved LFO on the second track, driving
        //    the filter's frequency, and a new LFO on the first.
        //    A click on the empty lane of the last track gives the main window the keys.
        const auto before = run.editFile.getLastModificationTime();
        ASSERT_TRUE (moveTo ({ 600, size.y - 380 }));
        ASSERT_TRUE (run.xdo ({ "click", "1" }));
        ASSERT_TRUE (run.xdo ({ "key", "ctrl+s" }));
        // A file still being written does not parse.
        EXPECT_TRUE (waitFor ([&] { return run.editFile.getLastModificationTime() != before && juce::parseXML (run.editFile) != nullptr; }, 10000))
            << "the edit was not saved";

        const auto saved = readSavedLFOs (run.editFile, geometry.filterId);
        ASSERT_EQ (saved.lfosOfTrack.count (geometry.firstTrackId), (size_t) 1);
        ASSERT_EQ (saved.lfosOfTrack.count (geometry.secondTrackId), (size_t) 1);
        const auto firstTrack = saved.lfosOfTrack.at (geometry.firstTrackId);
        const auto secondTrack = saved.lfosOfTrack.at (geometry.secondTrackId);
        EXPECT_EQ (secondTrack, juce::StringArray (geometry.lfoId));
        ASSERT_EQ (firstTrack.size(), 2);
        EXPECT_NE (firstTrack[0], geometry.lfoId);
        EXPECT_NE (firstTrack[1], geometry.lfoId);
        ASSERT_EQ (saved.filterSources.size(), 1) << saved.filterSources.getDescription();
        EXPECT_EQ (saved.filterSources.getAllKeys()[0], geometry.firstParameterId);
        EXPECT_EQ (saved.filterSources.getAllValues()[0], firstTrack[1]) << "the new LFO dropped on the filter drives it";

        EXPECT_TRUE (logHasNoUnexpectedErrors (run.home));
    });
}

// A new LFO dropped from the edit window's new-LFO tile onto the tile of a plug-in with
// several parameters (a reverb) brings up the parameter menu, which stays until the user
// chooses: a real click on its last item, the last parameter, makes the new LFO drive it.
// The track's first LFO, its tile dropped on the reverb's tile, brings up the menu too, and
// a click on the item above the last makes it drive that parameter; the new LFO's tile
// dropped on the first LFO's tile brings up the menu of the first LFO's parameters, and a
// click on the last makes the new LFO drive that one. The saved edit shows the track's two
// LFOs, each the source of the parameters clicked for it.
TEST_F (LFOTileScreenTest, LFOsDroppedOnTilesWithSeveralParametersDriveTheOnesClickedInTheirMenus)
{
    const auto runs = runsNamed ("LFOs on a reverb");
    const auto editFile = createEdit (runs.size, "reverb");
    ASSERT_GT (geometry.numParameters, 2);
    ASSERT_FALSE (geometry.parameterAboveLastId.isEmpty());
    ASSERT_FALSE (geometry.filterTile.isEmpty());

    const auto str = [] (int v) { return std::to_string (v); };

    forEachSchemeOnEdit (runs, editFile, [&] (ColourSchemeRun& run)
    {
        juce::Image shot;
        const bool tileShown = waitForLFOTile (run, geometry.lfoTile.reduced (3), shot);

        if (run.warmUp)
            return;

        ASSERT_TRUE (tileShown) << "no LFO tile on the first track";
        EXPECT_TRUE (waitForSteadyPicture (run.app, 10000, shot)) << "the window kept changing after the LFO tile showed";

        // 1. The new-LFO tile: its LFO drives the reverb's last parameter.
        dropAndClickMenuItem (run, geometry.newLFOTile, geometry.filterTile.getCentre(), 0, "a new LFO");

        if (HasFatalFailure())
            return;

        // 2. The first LFO's tile: it drives the parameter above the last.
        EXPECT_TRUE (waitForSteadyPicture (run.app, 5000, shot)) << "the window kept changing after the new LFO";
        dropAndClickMenuItem (run, geometry.lfoTileBesideASecond.getCentre(), geometry.filterTile.getCentre(), 1, "the LFO tile");

        if (HasFatalFailure())
            return;

        // 3. The new LFO's tile dropped on the first LFO's tile: the menu lists the first
        //    LFO's parameters, and the new LFO drives the last of them. While an LFO is
        //    dragged, the drop slots before and after a tile, each as wide as a tile and
        //    centred on a tile's edge, cover all of it but the four pixels between them.
        EXPECT_TRUE (waitForSteadyPicture (run.app, 5000, shot)) << "the window kept changing after the LFO tile's drop";
        const auto& firstTile = geometry.lfoTileBesideASecond;
        const juce::Point<int> betweenSlots (firstTile.getX() + firstTile.getWidth() - firstTile.getWidth() / 2 + 1, firstTile.getCentreY());
        dropAndClickMenuItem (run, geometry.secondLFOTile.getCentre(), betweenSlots, 0, "the new LFO's tile on the first");

        if (HasFatalFailure())
            return;

        // Saved with ctrl+S: the first track holds its LFO and the new one, each the source
        // of the parameters clicked for it, and no other parameter has a source.
        ASSERT_TRUE (run.xdo ({ "mousemove", "600", str (runs.size.y - 380) }));
        ASSERT_TRUE (run.xdo ({ "click", "1" }));
        ASSERT_TRUE (saveWithCtrlS (run.displayName(), run.editFile, 15000));

        const auto saved = readSavedLFOs (run.editFile, geometry.filterId);
        ASSERT_EQ (saved.lfosOfTrack.count (geometry.firstTrackId), (size_t) 1);
        const auto firstTrack = saved.lfosOfTrack.at (geometry.firstTrackId);
        ASSERT_EQ (firstTrack.size(), 2);
        EXPECT_EQ (firstTrack[0], geometry.lfoId);
        EXPECT_EQ (saved.filterSources.size(), 2) << saved.filterSources.getDescription();
        EXPECT_EQ (saved.filterSources[geometry.lastParameterId], firstTrack[1]) << "the new LFO drives the last parameter";
        EXPECT_EQ (saved.filterSources[geometry.parameterAboveLastId], geometry.lfoId) << "the first LFO drives the one above";
        EXPECT_EQ (saved.lfoSources.count (firstTrack[1]), (size_t) 0) << "a parameter of the new LFO has a source";
        ASSERT_EQ (saved.lfoSources.count (geometry.lfoId), (size_t) 1) << "no parameter of the first LFO has a source";
        const auto& firstLFOSources = saved.lfoSources.at (geometry.lfoId);
        EXPECT_EQ (firstLFOSources.size(), 1) << firstLFOSources.getDescription();
        EXPECT_EQ (firstLFOSources[geometry.lastLFOParameterId], firstTrack[1]) << "the new LFO drives the first one's last parameter";

        saveScreenshot (run.grab(), run.name);
        EXPECT_TRUE (logHasNoUnexpectedErrors (run.home));
    });
}
