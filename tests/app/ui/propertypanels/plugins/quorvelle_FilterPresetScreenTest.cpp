// The real application on an X display of the test's own, opened on an edit whose first
// track holds the built-in reverb and with a preset library that holds a reverb preset:
// a click on the reverb's tile shows its panel, the preset row's Load button opens the menu
// of reverb presets, choosing the preset with xdotool changes the panel's sliders, the edit
// saved with ctrl+S holds the preset's values, and ctrl+Z then ctrl+S give the old values
// back; in both colour schemes, with screenshots.

#include "quorvelle_FilterPanelScreenSupport.h"
#include "../../quorvelle_LookAndFeelTestSupport.h"
#include "../../../quorvelle_ScreenTestEdits.h"

#include <ui/propertypanels/plugins/FilterPresetComponent.h>

#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/tracks/quorvelle_AudioTrack.h>
#include <quorvelle_engine/plugins/quorvelle_AudioFilterList.h>
#include <quorvelle_engine/plugins/internal/effects/quorvelle_ReverbFilter.h>


using namespace quorvelle_app_test;
using namespace quorvelle_engine;

namespace
{
    /** Writes a preset library holding two reverb presets into the home's preferences:
        "Small Room", then "Cathedral" (which the menu lists first).
    */
    bool writeLibraryWithReverbPresets (const AppHome& home)
    {
        juce::ValueTree presets (ModelIds::PRESETS);

        for (auto [name, room, damp] : { std::tuple { "Small Room", 0.1f, 0.9f }, { "Cathedral", 0.95f, 0.05f } })
        {
            juce::ValueTree preset (ModelIds::PRESET);
            preset.setProperty (ModelIds::name, name, nullptr);
            preset.setProperty (ModelIds::tags, "Plugin", nullptr);
            juce::ValueTree filter (ModelIds::FILTER);
            filter.setProperty (ModelIds::type, "reverb", nullptr);
            filter.setProperty (ModelIds::id, "777", nullptr);
            filter.setProperty ("roomSize", room, nullptr);
            filter.setProperty ("damp", damp, nullptr);
            preset.appendChild (filter, nullptr);
            presets.appendChild (preset, nullptr);
        }

        return writePresetLibrary (home, presets);
    }

    class FilterPresetScreenTest  : public LookAndFeelTest
    {
    protected:
        /** The edit, with a reverb first on track 1; notes where its tile is in the track
            list of that width, as the application lays it out.
        */
        juce::File createEdit (int listWidth)
        {
            return writeEditWithFirstTrackFilter (temp.folder.getChildFile (juce::Uuid().toString()), listWidth, tileInList,
                                                  [] (Edit&, AudioTrack& track)
            {
                juce::ValueTree v (ModelIds::FILTER);
                v.setProperty (ModelIds::type, "reverb", nullptr);
                v.setProperty ("roomSize", 0.3f, nullptr);
                v.setProperty ("damp", 0.5f, nullptr);
                ASSERT_NE (track.getFilterList()->insertFilter (v, 0), nullptr);
            });
        }

        juce::Rectangle<int> tileInList;
    };
}

TEST_F (FilterPresetScreenTest, ChoosingAPresetFromTheRowChangesTheReverbAndUndoTakesItBack)
{
    const FilterPanelScreen screen;

    // The properties panel sits in the middle of the edit tab's bottom quarter, its rows on
    // a grid of 32 columns (as the edit tab and the panel holder lay them out).
    const auto panel = screen.geometry.panel;

    // The preset row's Load button, as the row lays its buttons out, and the sliders of
    // room size and damping.
    const auto presetRow = screen.geometry.rowBounds (24, 5, 8, 1);
    const int buttonWidth = (int) std::floor (0.23333333 * presetRow.getWidth());
    const juce::Rectangle<int> loadButton (presetRow.getRight() - 2 - 3 * buttonWidth, presetRow.getY() + 2,
                                           buttonWidth, presetRow.getHeight() - 4);
    const auto sliders = screen.geometry.rowBounds (0, 0, 14, 2);
    ASSERT_GT (loadButton.getWidth(), 20);

    auto runs = filterPanelRuns ("preset row");
    runs.prepareHome = [] (const AppHome& home, const juce::File&) { ASSERT_TRUE (writeLibraryWithReverbPresets (home)); };

    forEachColourScheme (temp.folder, runs, [&]
    {
        auto editFile = createEdit (screen.listWidth);
        EXPECT_FALSE (tileInList.isEmpty());
        return editFile;
    },
    [&] (ColourSchemeRun& run)
    {
        ASSERT_FALSE (tileInList.isEmpty());
        auto& x = run.x();

        // A click on the tile selects the reverb: its panel with the preset row appears.
        juce::Image unselected;
        EXPECT_TRUE (selectFilterByItsTile (run, screen.tileOnScreen (tileInList), panel, unselected));

        juce::Image selected;
        ASSERT_TRUE (run.app.waitUntilSteady (selected, 5000, { panel })) << "the reverb's panel";
        saveScreenshot (selected, run.name + " reverb selected");

        // The row's buttons stand out from the row's box: the Load button is drawn there.
        EXPECT_GT (countPixelsUnlike (selected, loadButton.reduced (3), selected.getPixelAt (presetRow.getX() + 3, presetRow.getCentreY()), 10),
                   loadButton.getWidth());

        // Load opens the menu of reverb presets below the button.
        const auto windowsBefore = x.listViewableWindows();
        ASSERT_TRUE (clickAt (run.displayName(), loadButton.getCentre()));
        const auto menu = waitForMenuWindow (x, windowsBefore, 5000);
        ASSERT_NE (menu, 0u) << "the Load menu did not show";
        const auto menuArea = x.getScreenBounds (menu);
        EXPECT_GE (menuArea.getHeight(), 40);
        juce::Image menuShot;
        ASSERT_TRUE (run.app.waitUntilSteady (menuShot, 5000, { menuArea })) << "the Load menu";
        saveScreenshot (menuShot, run.name + " load menu");

        // Down and Return choose the first entry, "Cathedral"; the menu goes.
        EXPECT_TRUE (chooseInShownMenuWithKeys (x, run.displayName(), menu, { "Down", "Return" })) << "the Load menu stayed";
        ASSERT_TRUE (run.xdo ({ "mousemove", "1000", "300" }));

        // The room size and damping sliders move.
        EXPECT_TRUE (waitFor ([&] { return meanPixelDifference (run.grab(), selected, sliders) > 0.5; }, 5000))
            << "the sliders did not change";
        juce::Image withPreset;
        EXPECT_TRUE (run.app.waitUntilSteady (withPreset, 5000, { sliders })) << "the sliders after the preset";
        saveScreenshot (withPreset, run.name + " preset loaded");

        // ctrl+S saves the edit, whose reverb then has the preset's values.
        const auto saveUntil = [&] (const std::function<bool (const juce::ValueTree&)>& wanted)
        {
            juce::ValueTree saved;
            const bool ok = pressCtrlSUntil (run.displayName(), [&]
            {
                saved = findSavedFilter (run.editFile, "reverb");
                return saved.isValid() && wanted (saved);
            });

            return std::make_pair (ok, saved);
        };

        auto [loaded, afterLoad] = saveUntil ([] (const juce::ValueTree& v) { return (float) v.getProperty ("roomSize", 0.0f) > 0.9f; });
        EXPECT_TRUE (loaded) << "saved room size: " << afterLoad.getProperty ("roomSize").toString();
        EXPECT_NEAR ((float) afterLoad.getProperty ("roomSize"), 0.95f, 0.001f);
        EXPECT_NEAR ((float) afterLoad.getProperty ("damp"), 0.05f, 0.001f);

        // ctrl+Z undoes the preset as one step: saved again, the reverb is as it was.
        ASSERT_TRUE (run.xdo ({ "key", "ctrl+z" }));
        auto [undone, afterUndo] = saveUntil ([] (const juce::ValueTree& v) { return (float) v.getProperty ("roomSize", 1.0f) < 0.5f; });
        EXPECT_TRUE (undone) << "saved room size: " << afterUndo.getProperty ("roomSize").toString();
        EXPECT_NEAR ((float) afterUndo.getProperty ("roomSize", 0.3f), 0.3f, 0.001f);
        EXPECT_NEAR ((float) afterUndo.getProperty ("damp", 0.5f), 0.5f, 0.001f);
        saveScreenshot (run.grab(), run.name + " preset undone");

        run.app.close();
        EXPECT_TRUE (logHasNoUnexpectedErrors (run.home));
    });
}
