// The real application under Xvfb with the JACK server's inputs, opened on an edit of two
// tracks whose first takes "Input 1", the search pane shown and a preset library holding
// the inputs saved from a track of two slots that took "Input 2" and "Input 1": dragged
// from the search pane's result row with real X input, the preset lights the second
// track's input slot while it is held over it, and dropped there gives that track two
// slots fed by "Input 2" and "Input 1", which its slots then show (the first track's slot
// empties); the edit saved with ctrl+S holds the assignments. In both colour schemes.

#include "../../quorvelle_XTestSupport.h"
#include "../../quorvelle_ScreenTestEdits.h"
#include "../../quorvelle_JackTestSupport.h"
#include "quorvelle_SearchPaneOnScreen.h"

#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/edit/quorvelle_EditViewState.h>
#include <quorvelle_engine/model/tracks/quorvelle_AudioTrack.h>
#include <quorvelle_engine/utilities/quorvelle_ModelIds.h>
#include <quorvelle_TestEdits.h>

#include <array>

using namespace quorvelle_app_test;
using namespace quorvelle_engine;

namespace
{
    /** Writes a preset library into the home's preferences holding one preset as the
        "Track inputs" item saves it: a childless copy of a track "Vocals" of two slots
        that took "Input 2" and "Input 1", named and tagged as that item names and tags it.
    */
    bool writeLibraryWithInputsPreset (const AppHome& home)
    {
        juce::ValueTree track (ModelIds::TRACK);
        track.setProperty (ModelIds::name, "Vocals", nullptr);
        track.setProperty (ModelIds::maxInputs, 2, nullptr);
        track.setProperty (ModelIds::inputDevice, "Input 2", nullptr);
        track.setProperty (ModelIds::inputDevice1, "Input 1", nullptr);

        juce::ValueTree preset (ModelIds::PRESET);
        preset.setProperty (ModelIds::name, "Inputs: Vocals", nullptr);
        preset.setProperty (ModelIds::tags, "Inputs", nullptr);
        preset.appendChild (track, nullptr);

        juce::ValueTree presets (ModelIds::PRESETS);
        presets.appendChild (preset, nullptr);

        return writePresetLibrary (home, presets);
    }

    /** The slot's input as the saved edit stores it: the name of the input whose stored
        assignment is that track's slot, empty for none.
    */
    juce::String savedInputOf (const juce::File& editFile, const juce::String& trackID, int slot)
    {
        if (auto xml = juce::parseXML (editFile))
            if (auto* devices = xml->getChildByName ("DEVICESEX"))
                for (auto* d : devices->getChildWithTagNameIterator ("INPUTDEVICE"))
                    if (d->getStringAttribute ("targetTrack") == trackID && d->getIntAttribute ("targetIndex") == slot)
                        return d->getStringAttribute ("name");

        return {};
    }

    class InputPresetDropScreenTest  : public AppTest
    {
    protected:
        /** Two empty audio tracks of 60-pixel rows, the first taking "Input 1", the side
            panels shown at the search pane without its tag area; notes where the tracks'
            input slots stand on the screen, the second track's also as they stand once it
            has two.
        */
        juce::File createEdit (const juce::File& folder, juce::Point<int> size)
        {
            quorvelle_test::TestEditSetup setup;
            setup.numTracks = 2;
            setup.clipFile = [] (int) { return juce::File(); };
            juce::String firstTrack;
            const SearchPaneOnScreen pane (size);

            const auto file = writeProjectEdit (folder, setup, [&] (Edit& edit)
            {
                const auto extra = edit.getTracksOfType<AudioTrack>();

                for (int i = extra.size(); --i >= 2;)
                    edit.deleteTrack (extra[i]);

                auto& view = edit.getViewState();
                view.setVisibleTimeRange (false, 0.0, 40.0);
                view.sidePanelsShown = true;
                view.currentSidePanel = "Search";
                view.searchPanelTagHeight = -1.0f;
                setAudioTrackRowHeights (edit, 60.0);

                const auto tracks = edit.getTracksOfType<AudioTrack>();
                firstTrack = tracks[0]->itemID.toString();
                secondTrack = tracks[1]->itemID.toString();
                const auto onScreen = [&] (AudioTrack& t, int i)
                {
                    return findInputSelectorInList (edit, t, pane.listWidth, i).translated (pane.listOrigin.x, pane.listOrigin.y);
                };

                firstSlot = onScreen (*tracks[0], 0);
                slot = onScreen (*tracks[1], 0);
                tracks[1]->setMaxInputs (2);
                twoSlots = { onScreen (*tracks[1], 0), onScreen (*tracks[1], 1) };
                tracks[1]->setMaxInputs (1);
            });

            EXPECT_TRUE (storeArmedInputAssignment (file, "Input 1", firstTrack));
            return file;
        }

        juce::String secondTrack;
        juce::Rectangle<int> firstSlot, slot;
        std::array<juce::Rectangle<int>, 2> twoSlots;
    };
}

TEST_F (InputPresetDropScreenTest, AnInputPresetDraggedFromTheSearchPaneOntoASlotGivesTheTrackItsInputs)
{
    if (const auto missing = findMissingScreenTestTools(); ! missing.empty())
        GTEST_SKIP() << missing;

    JackScreenSession session;
    ASSERT_TRUE (session.start (temp.folder, "1920x1200x24"));

    ColourSchemeRuns runs;
    runs.name = "input preset drop";
    runs.size = { 1280, 800 };
    runs.userSettings.set ("popupHelpEnabled", "0");
    runs.prepareHome = [] (const AppHome& home, const juce::File&) { ASSERT_TRUE (writeLibraryWithInputsPreset (home)); };
    const SearchPaneOnScreen pane (runs.size);
    int starts = 0;

    forEachColourScheme (session, temp.folder, runs,
                         [&] { return createEdit (temp.folder.getChildFile ("songs " + juce::String (++starts)), runs.size); },
                         [&] (ColourSchemeRun& run)
    {
        ASSERT_GT (slot.getWidth(), 30) << slot.toString();
        ASSERT_GT (slot.getHeight(), 12) << slot.toString();
        const auto background = getSchemeColour (run.scheme, "background");

        juce::Image before;
        const bool shown = waitFor ([&] { before = run.grab(); return countPixelsUnlike (before, slot, background, 12) > 20; },
                                    run.settleTimeoutMs());

        if (run.warmUp)
            return;

        ASSERT_TRUE (shown) << "the second track's input slot is not drawn\n" << run.log();

        // The library's one preset is the pane's first result.
        const juce::Rectangle<int> resultRow (pane.firstResult.x - 40, pane.firstResult.y - 6, 120, 12);
        ASSERT_TRUE (waitFor ([&] { before = run.grab(); return countPixelsUnlike (before, resultRow, background, 40) > 40; }, 10000))
            << "the search pane shows no preset";
        saveScreenshot (before, run.name + " before");

        // Held over the slot, the preset lights it in the scheme's red, and only it: the
        // track's lane beside it, which a whole-track preset would light, stays dark.
        const auto isRed = [] (juce::Colour c) { return c.getRed() > c.getGreen() + 60 && c.getRed() > c.getBlue() + 60; };
        const auto redPixels = [&] (const juce::Image& shot, juce::Rectangle<int> area)
        {
            int n = 0;

            for (int y = area.getY(); y < area.getBottom(); ++y)
                for (int x = area.getX(); x < area.getRight(); ++x)
                    n += isRed (shot.getPixelAt (x, y)) ? 1 : 0;

            return n;
        };

        const juce::Rectangle<int> lane (slot.getRight() + 150, slot.getY(), 200, slot.getHeight());
        EXPECT_LT (redPixels (before, slot), 10);
        juce::Image dragging;
        dragFirstResultTo (run, pane, slot.getCentre(), dragging);

        if (HasFatalFailure())
            return;

        EXPECT_GT (redPixels (dragging, slot), slot.getWidth() * slot.getHeight() / 8) << "the slot is not lit under the preset";
        EXPECT_LT (redPixels (dragging, lane), 10) << "the track's row is lit, not its input slot";

        // Dropped, the second track's two slots show their inputs where its one slot was
        // empty, none of them lit; the first track's slot, whose input moved, empties.
        const auto textArea = [] (juce::Rectangle<int> r) { return r.withWidth (r.getWidth() * 2 / 3).reduced (2, 1); };
        juce::Image after;
        EXPECT_TRUE (waitFor ([&]
        {
            after = run.grab();
            return meanPixelDifference (after, before, textArea (twoSlots[0])) > 8.0
                && meanPixelDifference (after, before, textArea (twoSlots[1])) > 8.0
                && meanPixelDifference (after, before, textArea (firstSlot)) > 8.0
                && redPixels (after, slot) < 10;
        }, 10000)) << "the slots did not change";
        EXPECT_TRUE (waitForSteadyPicture (run.app, 5000, after));
        saveScreenshot (after, run.name + " dropped");

        // Saved, the second track has two slots, fed by "Input 2" and "Input 1". A click on
        // the empty panel below the tracks gives the window the keys again, should the drag
        // have taken them.
        ASSERT_TRUE (clickAt (run.displayName(), { 640, 700 }));
        ASSERT_TRUE (saveWithCtrlS (run.displayName(), run.editFile)) << "the edit was not saved";
        EXPECT_EQ (savedInputOf (run.editFile, secondTrack, 0), "Input 2") << run.editFile.loadFileAsString().substring (0, 4000);
        EXPECT_EQ (savedInputOf (run.editFile, secondTrack, 1), "Input 1");
        EXPECT_TRUE (logHasNoUnexpectedErrors (run.home));
    });
}
