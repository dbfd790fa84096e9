// The real application on an X display of the test's own, opened on an edit with an edit
// clip that plays another edit of the project: a click on the clip shows its own page with
// the render rows, the source edit's tracks listed with their ticks; a click on a track's
// tick takes it out of the clip's render, and the edit saved with ctrl+S holds the choice.
// In both colour schemes, with screenshots.

#include "../quorvelle_PanelScreenGeometry.h"
#include "../../../quorvelle_XTestSupport.h"
#include "../../../quorvelle_XGestures.h"
#include "../../../quorvelle_ScreenTestEdits.h"

#include <ui/properties/UIPropertyPanel.h>
#include <ui/propertypanels/DetailComponentHolder.h>
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/edit/quorvelle_EditViewState.h>
#include <quorvelle_engine/model/export/quorvelle_RenderOptions.h>
#include <quorvelle_engine/model/tracks/quorvelle_AudioTrack.h>
#include <quorvelle_engine/project/quorvelle_Project.h>
#include <quorvelle_engine/utilities/quorvelle_ModelIds.h>

#include <csignal>

using namespace quorvelle_app_test;
using namespace quorvelle_engine;

namespace
{
    class EditClipPanelScreenTest  : public AppTest
    {
    protected:
        /** One track 120 pixels high holding, from 10 s to 30 s, an edit clip of a second
            edit of the project with three audio tracks; the view from 0 to 40 s.
        */
        juce::File createEdit()
        {
            quorvelle_test::TestEditSetup setup;
            setup.numTracks = 1;

            return writeProjectEdit (temp.folder.getChildFile (juce::Uuid().toString()), setup, [&] (Edit& edit)
            {
                auto project = edit.getProject();
                EXPECT_NE (project, nullptr);

                if (project == nullptr)
                    return;

                auto source = project->createNewEdit();
                juce::String text;
                text << "<EDIT mediaId=\"" << source->getID().toString() << "\">";
                trackIds.clear();

                for (auto* name : { "Drums", "Bass", "Voice" })
                {
                    trackIds.add (ProjectItemID (project->getProjectId(), 100 + trackIds.size()).toString());
                    text << "<TRACK mediaId=\"" << trackIds[trackIds.size() - 1] << "\" name=\"" << name << "\"/>";
                }

                text << "</EDIT>";
                EXPECT_TRUE (source->getSourceFile().replaceWithText (text));
                source->setLength (20.0);

                auto& track = *edit.getTracksOfType<AudioTrack>().getFirst();
                auto v = newClipState ("edit", "Nested", 10.0, 20.0);
                v.setProperty (ModelIds::source, source->getID().toString(), nullptr);
                v.setProperty (ModelIds::renderTracks, trackIds.joinIntoString ("|"), nullptr);
                track.state.appendChild (v, nullptr);

                edit.getViewState().viewLeft = 0.0;
                edit.getViewState().viewRight = 40.0;
                rowTop = setAudioTrackRowHeights (edit, 120.0).getFirst();
            });
        }

        /** The edit clip's chosen tracks in the saved edit. */
        static juce::StringArray savedRenderTracks (const juce::File& editFile)
        {
            std::function<juce::String (const juce::XmlElement&)> find = [&] (const juce::XmlElement& e) -> juce::String
            {
                if (e.hasTagName ("CLIP") && e.getStringAttribute ("type") == "edit")
                    return e.getStringAttribute ("renderTracks", "-");

                for (auto* child : e.getChildIterator())
                    if (auto v = find (*child); v.isNotEmpty())
                        return v;

                return {};
            };

            if (auto xml = juce::parseXML (editFile))
                return juce::StringArray::fromTokens (find (*xml), "|", {});

            return {};
        }

        juce::StringArray trackIds;
        int rowTop = 0;
    };
}

TEST_F (EditClipPanelScreenTest, TheEditClipsTrackListTakesATrackOutOfTheRenderAndTheSavedEditHoldsIt)
{
    ColourSchemeRuns runs;
    runs.name = "edit clip panel";
    runs.pointer = { 1000, 900 };
    const auto size = runs.size;

    // A first start on a fresh display is a warm-up (see the track list's screen test).
    forEachColourScheme (temp.folder, runs, [&] { return createEdit(); }, [&] (ColourSchemeRun& run)
    {
        ASSERT_EQ (trackIds.size(), 3);

        const int rowY = trackListTopLeft().y + rowTop;

        // The properties panel in the middle of the edit tab's bottom quarter, its rows on
        // a grid of 32 columns (as the clip panel screen test finds it).
        const PanelScreenGeometry geometry (size);
        const auto holder = geometry.holder, panel = geometry.panel;

        const auto rowBounds = [&] (int gx, int gy, int gw, int gh) { return geometry.rowBounds (gx, gy, gw, gh); };

        // The clip's strip: from 10 s to 30 s of the 40 s view.
        const auto strip = waitForStripRun (run, size.x, rowY + 60, 300, isStripColoured);

        if (run.warmUp)
            return;

        ASSERT_FALSE (strip.isEmpty()) << run.log();
        const int e0 = strip.getStart(), e1 = strip.getEnd();
        ASSERT_TRUE (run.app.waitUntilSteady (5000, { panel })) << "the empty panel";

        // A click on the clip shows its panel; the last of its three page tabs (right of
        // the lock button, sharing the holder's width) is its own page, with the tracks
        // of its source ticked.
        const int midX = (e0 + e1) / 2;
        const auto trackRows = rowBounds (24, 0, 8, 6);
        ASSERT_TRUE (run.app.clickAndWaitUntilAreaChanges ({ midX, rowY + 60 }, panel)) << "no clip panel appeared";
        ASSERT_TRUE (run.app.clickAndWaitUntilAreaChanges (geometry.tabCentre (2, 3), trackRows)) << "the edit clip's page did not show";

        ASSERT_TRUE (run.xdo ({ "mousemove", "1000", "900" }));
        juce::Image shown;
        ASSERT_TRUE (run.app.waitUntilSteady (shown, 5000, { trackRows })) << "the tracks to render";
        saveScreenshot (shown, run.name + " clip selected");
        saveScreenshot (shown.getClippedImage (trackRows), run.name + " tracks to render");

        // The second track's tick box: below the all/none switch (18 pixels), in the
        // list's rows of 18, left of the names.
        const juce::Point<int> bassTick (trackRows.getX() + 1 + 16, trackRows.getY() + 18 + 1 + 18 + 9);
        const juce::Rectangle<int> bassRow (trackRows.getX(), trackRows.getY() + 19 + 18, trackRows.getWidth(), 18);
        ASSERT_TRUE (clickAt (run.displayName(), bassTick));
        EXPECT_TRUE (waitFor ([&] { return meanPixelDifference (run.grab(), shown, bassRow) > 2.0; }, 5000)) << "the tick did not change";
        ASSERT_TRUE (run.xdo ({ "mousemove", "1000", "900" }));
        juce::Image unticked;
        EXPECT_TRUE (run.app.waitUntilSteady (unticked, 5000, { trackRows })) << "the tracks without the bass";
        saveScreenshot (unticked.getClippedImage (trackRows), run.name + " tracks to render without the bass");

        // ctrl+S saves the edit: the clip renders the first and the third track.
        ASSERT_TRUE (run.xdo ({ "key", "ctrl+s" }));
        EXPECT_TRUE (waitFor ([&] { return savedRenderTracks (run.editFile) == juce::StringArray (trackIds[0], trackIds[2]); }, 10000))
            << "saved: " << savedRenderTracks (run.editFile).joinIntoString ("|");

        // A changed choice of tracks renders the clip anew: the playback graph built
        // meanwhile waits for the new file and never tries it before it is written.
        EXPECT_TRUE (logHasNoUnexpectedErrors (run.home));
    });
}
