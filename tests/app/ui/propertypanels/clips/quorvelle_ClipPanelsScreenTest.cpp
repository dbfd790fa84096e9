// The real application on an X display of the test's own, opened on an edit with one
// audio clip of a sine: a click on the clip shows the audio clip panel in the properties
// panel along the bottom of the edit tab, a click on its mute button mutes the clip, and
// the edit saved with ctrl+S holds the muted clip; its "Render Clip" menu renders the clip
// through the Render dialog in place of the clip, which the saved edit then holds; in both
// colour schemes, with screenshots.

#include "../quorvelle_PanelScreenGeometry.h"
#include "../../../quorvelle_XTestSupport.h"
#include "../../../quorvelle_XGestures.h"
#include "../../../quorvelle_ScreenTestEdits.h"
#include "../../render/quorvelle_RenderDialogDriver.h"

#include <ui/properties/UIPropertyPanel.h>
#include <ui/propertypanels/DetailComponentHolder.h>
#include <quorvelle_engine/model/clips/quorvelle_WaveAudioClip.h>
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/edit/quorvelle_EditViewState.h>
#include <quorvelle_engine/model/tracks/quorvelle_AudioTrack.h>

#include <csignal>

using namespace quorvelle_app_test;
using namespace quorvelle_engine;

namespace
{
    class ClipPanelsScreenTest  : public AppTest
    {
    protected:
        /** One track 120 pixels high with a clip from 10 s to 30 s of a 441 Hz sine; the
            view from 0 to 40 s.
        */
        juce::File createEdit()
        {
            return writeSineClipEdit (temp.folder, rowTop);
        }

        /** The names and starts of the saved edit's clips, "name@start" each. */
        static juce::StringArray savedClips (const juce::File& editFile)
        {
            juce::StringArray clips;
            std::function<void (const juce::XmlElement&)> find = [&] (const juce::XmlElement& e)
            {
                if (e.hasTagName ("CLIP"))
                    clips.add (e.getStringAttribute ("name") + "@" + juce::String (e.getDoubleAttribute ("start"), 3));

                for (auto* child : e.getChildIterator())
                    find (*child);
            };

            if (auto xml = juce::parseXML (editFile))
                find (*xml);

            return clips;
        }

        /** The clip's attribute in the saved edit, or an empty text. */
        static juce::String savedClipAttribute (const juce::File& editFile, const char* attribute)
        {
            std::function<juce::String (const juce::XmlElement&)> find = [&] (const juce::XmlElement& e) -> juce::String
            {
                if (e.hasTagName ("CLIP"))
                    return e.getStringAttribute (attribute, "-");

                for (auto* child : e.getChildIterator())
                    if (auto v = find (*child); v.isNotEmpty())
                        return v;

                return {};
            };

            if (auto xml = juce::parseXML (editFile))
                return find (*xml);

            return {};
        }

        int rowTop = 0;
    };
}

TEST_F (ClipPanelsScreenTest, AClickedAudioClipShowsItsPanelAndItsMuteButtonMutesTheSavedClip)
{
    ColourSchemeRuns runs;
    runs.name = "clip panel";
    runs.pointer = { 1000, 900 };
    const auto size = runs.size;

    // A first start on a fresh display is a warm-up (see the track list's screen test).
    forEachColourScheme (temp.folder, runs, [&] { return createEdit(); }, [&] (ColourSchemeRun& run)
    {

        const int rowY = trackListTopLeft().y + rowTop;

        // The properties panel sits in the middle of the edit tab's bottom quarter, its
        // rows on a grid of 32 columns (as the edit tab and the panel holder lay them out).
        const PanelScreenGeometry geometry (size);
        const auto holder = geometry.holder, panel = geometry.panel;

        const auto rowCentre = [&] (int gx, int gy, int gw) { return geometry.rowCentre (gx, gy, gw); };

        // The clip: below the strip's top bar, the longest run of its red.
        const auto strip = waitForStripRun (run, size.x, rowY + 22, 400, isClipRed);

        if (run.warmUp)
            return;

        ASSERT_FALSE (strip.isEmpty()) << run.log();
        const int e0 = strip.getStart(), e1 = strip.getEnd();
        juce::Image unselected;
        ASSERT_TRUE (run.app.waitUntilSteady (unselected)) << "the edit with nothing selected";
        saveScreenshot (unselected, run.name + " nothing selected");

        // A click on the clip shows its panel.
        const int midX = (e0 + e1) / 2;
        ASSERT_TRUE (run.app.clickAndWaitUntilAreaChanges ({ midX, rowY + 90 }, panel)) << "no clip panel appeared";

        ASSERT_TRUE (run.xdo ({ "mousemove", "1000", "900" }));
        juce::Image selected;
        ASSERT_TRUE (run.app.waitUntilSteady (selected)) << "the clip's panel";
        saveScreenshot (selected, run.name + " clip selected");

        // The mute button (grid 15, 0, one column) mutes the clip: its strip changes.
        const juce::Rectangle<int> clipBody (midX - 100, rowY + 30, 200, 60);
        ASSERT_TRUE (clickAt (run.displayName(), { rowCentre (15, 0, 1).x, rowCentre (15, 0, 1).y }));
        EXPECT_TRUE (waitFor ([&] { return meanPixelDifference (run.grab(), selected, clipBody) > 10.0; }, 5000))
            << "the mute button did not change the clip";
        ASSERT_TRUE (run.xdo ({ "mousemove", "1000", "900" }));
        juce::Image muted;
        ASSERT_TRUE (run.app.waitUntilSteady (muted)) << "the muted clip";
        saveScreenshot (muted, run.name + " clip muted");

        // ctrl+S saves the edit, which then holds the muted clip.
        ASSERT_TRUE (run.xdo ({ "key", "ctrl+s" }));
        EXPECT_TRUE (waitFor ([&] { return savedClipAttribute (run.editFile, "mute") == "1"; }, 10000))
            << "saved mute: " << savedClipAttribute (run.editFile, "mute");

        EXPECT_TRUE (logHasNoUnexpectedErrors (run.home));
    });
}

TEST_F (ClipPanelsScreenTest, RenderClipReplacesTheClipWithItsRenderInTheSavedEdit)
{
    ColourSchemeRuns runs;
    runs.name = "clip render";
    runs.pointer = { 1000, 900 };
    const auto size = runs.size;

    forEachColourScheme (temp.folder, runs, [&] { return createEdit(); }, [&] (ColourSchemeRun& run)
    {
        auto& x = run.x();

        const int rowY = trackListTopLeft().y + rowTop;
        const PanelScreenGeometry geometry (size);
        const auto strip = waitForStripRun (run, size.x, rowY + 22, 400, isClipRed);

        if (run.warmUp)
            return;

        ASSERT_FALSE (strip.isEmpty()) << run.log();
        const int e0 = strip.getStart(), e1 = strip.getEnd();
        juce::Image unselected;
        ASSERT_TRUE (run.app.waitUntilSteady (unselected)) << "the edit with nothing selected";
        const int midX = (e0 + e1) / 2;
        ASSERT_TRUE (run.app.clickAndWaitUntilAreaChanges ({ midX, rowY + 90 }, geometry.panel)) << "no clip panel appeared";
        ASSERT_TRUE (run.xdo ({ "mousemove", "1000", "900" }));
        juce::Image selected;
        ASSERT_TRUE (run.app.waitUntilSteady (selected)) << "the clip's panel";
        saveScreenshot (selected, run.name + " clip selected");

        // "Render Clip" (grid 24, 6, eight columns wide): the fourth item renders the clip
        // and replaces it.
        unsigned long dialog = 0;
        ASSERT_TRUE (chooseFromMenuWithKeys (x, run.displayName(), geometry.rowCentre (24, 6, 8), { "Down", "Down", "Down", "Down", "Return" }))
            << "the Render Clip menu did not take the keys";
        ASSERT_TRUE (waitFor ([&] { return (dialog = x.findViewableWindow ("Render")) != 0; }, 10000)) << "no Render dialog\n" << run.log();
        juce::Rectangle<int> area;
        ASSERT_TRUE (waitFor ([&] { area = x.getScreenBounds (dialog); return area.getWidth() == 24 * 30 + 12; }, 10000));

        // The live preview renders "Sine Render.wav" among the application's temporary files.
        EXPECT_TRUE (waitFor ([&] { return findRenderPreview (run.home, "Sine Render.wav", 100000) != juce::File(); }, 20000));
        juce::Image dialogShot;
        ASSERT_TRUE (waitForSteadyPicture ([&] { return x.grabScreen (area); }, dialogShot)) << "the render dialog";
        saveScreenshot (dialogShot, run.name + " render dialog");

        clickAt (run.displayName(), renderDialogRenderButton (area));
        ASSERT_TRUE (waitFor ([&] { return x.findViewableWindow ("Render") == 0; }, 20000));
        ASSERT_TRUE (run.xdo ({ "mousemove", "1000", "900" }));
        juce::Image renderedShot;
        ASSERT_TRUE (run.app.waitUntilSteady (renderedShot)) << "the rendered clip";
        saveScreenshot (renderedShot, run.name + " clip rendered");

        // Saved: the render in place of the clip, where the clip began. A click on the
        // empty part of the track list gives the main window back the keys the dialog had.
        ASSERT_TRUE (clickAt (run.displayName(), { 300, rowY + 330 }));
        ASSERT_TRUE (waitForInputFocus (x, run.app.window, 5000)) << "the main window did not take the keys back";
        ASSERT_TRUE (run.xdo ({ "key", "ctrl+s" }));
        EXPECT_TRUE (waitFor ([&] { return savedClips (run.editFile) == juce::StringArray ("Sine Render@10.000"); }, 10000))
            << savedClips (run.editFile).joinIntoString (", ");

        // "Render" saved the preview beside the edit, where the clip plays it from.
        EXPECT_TRUE (run.editFile.getSiblingFile ("Sine Render.wav").existsAsFile());
        EXPECT_TRUE (logHasNoUnexpectedErrors (run.home));
    });
}
