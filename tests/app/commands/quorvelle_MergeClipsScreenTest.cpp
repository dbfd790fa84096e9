// The real application under Xvfb, opened on an edit of two audio tracks with a long
// clip each: the clips selected with real clicks, "Merge selected clips on separate
// tracks" chosen from the Run Script menu shows the Render dialog rendering each track's
// merge; Cancel in both leaves the edit and the folder as they were; chosen again it
// shows the render's progress and puts a rendered clip in place of each track's clip,
// which ctrl+Z takes back. In both colour schemes.

#include "../quorvelle_XTestSupport.h"
#include "../quorvelle_ScreenTestEdits.h"
#include "../ui/edit/quorvelle_LanesOnScreen.h"
#include "../ui/render/quorvelle_RenderDialogDriver.h"

#include <commands/MacrosManager.h>
#include <quorvelle_TestEdits.h>

using namespace quorvelle_app_test;
using namespace quorvelle_engine;

namespace
{
    constexpr double clipSeconds = 600.0;

    /** The keys that reach the default action of that name in the Run Script menu: the
        menu shows the default actions' tree, a group as a submenu.
    */
    std::vector<std::string> keysToDefaultAction (const juce::String& name)
    {
        std::vector<std::string> keys;

        std::function<bool (const juce::ValueTree&, bool)> walk = [&] (const juce::ValueTree& group, bool top) -> bool
        {
            int index = 0;

            for (auto child : group)
            {
                if (child.hasType ("FOLDER") || child["name"].toString().isEmpty())
                    continue;

                const auto here = keys.size();

                // At the top nothing is highlighted yet; in a submenu its first item is.
                for (int i = 0; i < index + (top ? 1 : 0); ++i)
                    keys.push_back ("Down");

                if (child.getNumChildren() == 0 && child["name"].toString() == name)
                {
                    keys.push_back ("Return");
                    return true;
                }

                if (child.getNumChildren() > 0)
                {
                    keys.push_back ("Right");

                    if (walk (child, false))
                        return true;
                }

                keys.resize (here);
                ++index;
            }

            return false;
        };

        walk (createDefaultActionsTree(), true);
        return keys;
    }

    class MergeClipsScreenTest  : public AppTest
    {
    protected:
        /** Two audio tracks 120 pixels high, each with a clip of a ten-minute wave from
            0 s; the view twice as long. The lanes are measured for a window of that size.
        */
        juce::File createEdit (juce::Point<int> windowSize)
        {
            quorvelle_test::TestEditSetup setup;
            setup.numTracks = 2;
            setup.clipFile = [] (int track) { return quorvelle_test::getGeneratedWaveFile (track, { 44100.0, 16, clipSeconds }); };

            return writeProjectEdit (temp.folder.getChildFile ("songs " + juce::String (++starts)), setup, [&] (Edit& edit)
            {
                // A new edit has more tracks than the test's.
                const auto extra = edit.getTracksOfType<AudioTrack>();

                for (int i = extra.size(); --i >= 2;)
                    edit.deleteTrack (extra[i]);

                setAudioTrackRowHeights (edit, 120.0);
                edit.getViewState().setVisibleTimeRange (false, 0.0, 2.0 * clipSeconds);
                lanes = LanesOnScreen::measure (edit, windowSize);
            });
        }

        LanesOnScreen lanes;
        int starts = 0;
    };
}

TEST_F (MergeClipsScreenTest, MergingOnSeparateTracksRendersInTheDialogCancelsAndUndoes)
{
    if (const auto missing = findMissingScreenTestTools(); ! missing.empty())
        GTEST_SKIP() << missing;

    const auto toTheAction = keysToDefaultAction ("Merge selected clips on separate tracks");
    ASSERT_FALSE (toTheAction.empty()) << "no such default action";

    JackScreenSession session;
    ASSERT_TRUE (session.start (temp.folder, "1920x1200x24"));

    ColourSchemeRuns runs;
    runs.name = "merge clips";

    forEachColourScheme (session, temp.folder, runs, [&] { return createEdit (runs.size); }, [&] (ColourSchemeRun& run)
    {
        const auto windowArea = run.x().getScreenBounds (run.app.window);
        const auto origin = windowArea.getPosition();
        const auto runScript = findCommandListButton (windowArea, 1, 8);
        const auto container = getSchemeColour (run.scheme, "containerBackground");
        const bool loaded = waitFor ([&] { return countPixelsUnlike (run.grab(), runScript - origin, container, 40) > 30; }, run.settleTimeoutMs());

        if (run.warmUp)
            return;

        ASSERT_TRUE (loaded) << run.log();
        ASSERT_EQ (lanes.lanes.size(), 2);

        const auto editFile = run.editFile;
        const auto folder = editFile.getParentDirectory();
        const auto waves = [&] { return folder.findChildFiles (juce::File::findFiles, true, "*.wav").size(); };
        const auto wavesBefore = waves();
        const auto sourcesBefore = readSavedClipAttribute (editFile, "source");
        ASSERT_EQ (sourcesBefore.size(), 2u);
        ASSERT_EQ (sourcesBefore[0].size(), 1);
        ASSERT_EQ (sourcesBefore[1].size(), 1);

        // Both clips, the second added with shift.
        const auto first = origin + lanes.at (0, clipSeconds / 2), second = origin + lanes.at (1, clipSeconds / 2);
        ASSERT_TRUE (clickAt (run.displayName(), first));
        ASSERT_TRUE (run.xdo ({ "mousemove", std::to_string (second.x), std::to_string (second.y),
                                "keydown", "shift", "click", "1", "keyup", "shift" }));

        const auto merge = [&]
        {
            for (int attempt = 0; attempt < 3; ++attempt)
                if (chooseFromMenuWithKeys (run.x(), run.displayName(), runScript.getCentre(), toTheAction))
                    return true;

            return false;
        };

        // The merge's dialog, once it stands in its place, centred (it is first mapped at
        // the top left, then moved there): its area.
        const auto waitForPlacedDialog = [&] (unsigned long& dialog, juce::Rectangle<int>& area)
        {
            return waitFor ([&]
            {
                dialog = run.x().findViewableWindow ("Render");
                area = dialog != 0 ? run.x().getScreenBounds (dialog) : juce::Rectangle<int>();
                return area.getWidth() > 300 && std::abs (area.getCentreX() - windowArea.getCentreX()) <= 40;
            }, 15000);
        };

        // 1. The dialog renders each track's merge at once; "Cancel", centred below its
        //    progress, stops it, and the next track's comes up, cancelled too.
        ASSERT_TRUE (merge()) << "the Run Script menu did not show";

        for (int track = 0; track < 2; ++track)
        {
            SCOPED_TRACE (track);
            unsigned long dialog = 0;
            juce::Rectangle<int> area;
            ASSERT_TRUE (waitForPlacedDialog (dialog, area)) << run.log();
            ASSERT_TRUE (clickAt (run.displayName(), { area.getCentreX(), area.getBottom() - 13 }));
            ASSERT_TRUE (waitForWindowGone (run.x(), dialog, 20000)) << "the dialog stayed";
        }

        EXPECT_EQ (waves(), wavesBefore) << "a cancelled merge left a file";
        EXPECT_EQ (run.x().findViewableWindow ("Render"), 0u);

        // 2. Chosen again and left to render: the dialog shows its progress while it
        //    renders (drawn once it differs from what it was moved with), then each
        //    track's clip gives way to its merge.
        const auto screenBefore = run.x().grabScreen ({ 0, 0, 1920, 1200 });
        ASSERT_TRUE (merge());
        unsigned long dialog = 0;
        juce::Rectangle<int> area;
        ASSERT_TRUE (waitForPlacedDialog (dialog, area)) << run.log();
        juce::Image shown;
        const bool drawn = waitFor ([&]
        {
            shown = run.x().grabScreen (area);
            const auto inside = area.withZeroOrigin().reduced (4);
            return meanPixelDifference (shown, screenBefore.getClippedImage (area), inside) > 10.0
                && meanPixelDifference (shown, screenBefore.getClippedImage (area.withZeroOrigin()), inside) > 10.0;
        }, 10000);
        saveScreenshot (shown, run.name + " rendering");
        EXPECT_TRUE (drawn) << "the dialog's progress was not drawn at " << area.toString();

        ASSERT_TRUE (waitFor ([&] { return waves() == wavesBefore + 2 && run.x().findViewableWindow ("Render") == 0; }, 60000))
            << waves() << " waves\n" << run.log();
        saveScreenshot (run.grab(), run.name);

        ASSERT_TRUE (saveWithCtrlS (run.displayName(), editFile, 15000));
        const auto merged = readSavedClipAttribute (editFile, "source");
        ASSERT_EQ (merged.size(), 2u);

        for (size_t t = 0; t < 2; ++t)
        {
            ASSERT_EQ (merged[t].size(), 1) << "track " << t;
            EXPECT_NE (merged[t][0], sourcesBefore[t][0]) << "track " << t << " still plays its clip";
        }

        // 3. One undo takes both merges back.
        ASSERT_TRUE (run.xdo ({ "key", "ctrl+z" }));
        ASSERT_TRUE (saveWithCtrlS (run.displayName(), editFile, 15000));
        EXPECT_EQ (readSavedClipAttribute (editFile, "source"), sourcesBefore);
        EXPECT_TRUE (logHasNoUnexpectedErrors (run.home));
    });
}
