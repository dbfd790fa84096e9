// The real application on an X display of the test's own, with no window manager: after
// a modal box is answered, the keys typed next reach the edit again without a click
// (Space plays and stops, ctrl+Z brings back a clip deleted before the box), as they do
// on a desktop whose window manager gives the main window back its focus; and a clip
// clicked and then Delete: the clip goes (the key does not land in its panel's name
// field), and ctrl+Z brings it back. In both colour schemes.

#include "../quorvelle_XTestSupport.h"
#include "../quorvelle_ScreenTestEdits.h"
#include "../ui/transport/quorvelle_TransportGeometry.h"

#include <ui/mainwindow/MainWindow.h>
#include <ui/mainwindow/MainWindowContent.h>
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/edit/quorvelle_EditViewState.h>
#include <quorvelle_engine/model/tracks/quorvelle_AudioTrack.h>
#include <quorvelle_TestEdits.h>

using namespace quorvelle_app_test;

namespace
{
    class UIInteractionScreenTest  : public AppTest
    {
    protected:
        /** A project edit of one track with a 4-second clip, shown in milliseconds. */
        juce::File createEdit()
        {
            quorvelle_test::TestEditSetup setup;
            setup.numTracks = 1;
            setup.clipFile = [] (int) { return quorvelle_test::getGeneratedWaveFile (0, { 44100.0, 16, 4.0 }); };

            return writeProjectEdit (temp.folder, setup, [this] (quorvelle_engine::Edit& edit)
            {
                edit.state.setProperty ("timecodeFormat", "millisecs", nullptr);
                auto& view = edit.getViewState();
                view.viewLeft = 0.0;
                view.viewRight = 20.0;
                view.snapToTimecode = false;
                rowTops = setAudioTrackRowHeights (edit, 120.0);
            });
        }

        /** Where the first track's clip strip is drawn: the height of its row's middle. */
        int stripRowY() const
        {
            return MainWindow::menuBarHeight + MainWindowContent::tabBarDepth + 39 + rowTops[0] + 60;
        }

        /** The clip's strip (0 to 4 s of the 20 shown), found at the same place twice
            running; empty when it never settled.
        */
        juce::Range<int> findSteadyClipStrip (const ColourSchemeRun& run, int width) const
        {
            juce::Image shot;
            return waitForSteadyRun (run.app, [&] (const juce::Image& image)
            {
                return findLongestRun (image, stripRowY(), 100, width - 450, isClipRed);
            }, 150, run.settleTimeoutMs(), shot);
        }

        juce::Array<int> rowTops;
    };
}

TEST_F (UIInteractionScreenTest, KeysReachTheEditAgainOnceAModalBoxIsAnswered)
{
    ColourSchemeRuns runs;
    runs.name = "keys after a box";
    const auto size = runs.size;
    const TransportGeometry geometry (size.x, size.y);

    forEachColourScheme (temp.folder, runs, [&] { return createEdit(); }, [&] (ColourSchemeRun& run)
    {
        auto& x = run.x();
        const auto str = [] (int v) { return std::to_string (v); };
        const auto grabDisplay = [&] { return x.grabScreen (geometry.timeDisplay); };
        const int stripY = stripRowY();
        const auto strip = findSteadyClipStrip (run, size.x);

        if (run.warmUp)
            return;

        ASSERT_FALSE (strip.isEmpty()) << "no clip strip on the track\n" << run.log();

        // Keys are typed with the pointer over an empty lane below the clip's, away from
        // the panels and their pop-up help; a click there gives the edit the keyboard.
        const juce::Point<int> pointer (1000, stripY + 300);
        const auto press = [&] (const char* key)
        {
            return run.xdo ({ "mousemove", str (pointer.x), str (pointer.y), "key", key });
        };

        ASSERT_TRUE (run.xdo ({ "mousemove", str (pointer.x), str (pointer.y), "click", "1" }));
        ASSERT_TRUE (waitForInputFocus (x, run.app.window, 5000)) << "the click did not give the window the keyboard";

        // Space plays (the time display runs) and Space again stops it.
        const auto playAndStop = [&] (const char* when)
        {
            const auto atStart = grabDisplay();
            ASSERT_TRUE (press ("space"));
            EXPECT_TRUE (waitFor ([&] { return ! sameImage (atStart, grabDisplay()); }, 4000))
                << "Space did not start playback " << when;
            saveScreenshot (run.grab(), run.name + " playing " + when);
            ASSERT_TRUE (press ("space"));
            // A display that stays put pixel for pixel over three grabs 100 ms apart is how a
            // stop is seen: a running one changes at every grab.
            EXPECT_TRUE (waitForSteadyPicture (grabDisplay, 4000, { {}, 0 })) << "Space did not stop playback " << when;
        };

        playAndStop ("before the box");

        // The edit opens with nothing to undo: a clip clicked and deleted gives ctrl+Z
        // something to undo after the box.
        const int clickX = strip.getStart() + strip.getLength() / 2;
        ASSERT_TRUE (run.xdo ({ "mousemove", str (clickX), str (stripY), "click", "1", "key", "Delete" }));
        ASSERT_TRUE (waitFor ([&] { return findLongestRun (run.grab(), stripY, 100, size.x - 450, isClipRed).getLength() < 50; }, 5000))
            << "the clip is still drawn after Delete\n" << run.log();
        ASSERT_TRUE (run.xdo ({ "mousemove", str (pointer.x), str (pointer.y), "click", "1" }));
        ASSERT_TRUE (waitForInputFocus (x, run.app.window, 5000)) << "the click did not give the window the keyboard";

        // A file handed over by another start of the application that cannot be opened:
        // the application says so in a modal box, answered with Return.
        ChildProcess second;
        ASSERT_TRUE (second.start ({ findApplication().getFullPathName().toStdString(), "/music/Missing.quorvelle" },
                                   run.home.getEnvironment (run.displayName(), run.session.jack.getServerName()),
                                   run.home.home.getChildFile ("second.txt")));
        EXPECT_TRUE (second.waitForExit (15000));

        unsigned long box = 0;
        ASSERT_TRUE (waitFor ([&] { return (box = x.findViewableWindow ("Can't open the file")) != 0; }, 15000))
            << describeWindows (x, run.app.window);
        saveScreenshot (run.grab(), run.name + " box");
        ASSERT_TRUE (run.xdo ({ "windowfocus", "--sync", str ((int) box), "key", "Return" }));
        ASSERT_TRUE (waitFor ([&] { return x.findViewableWindow ("Can't open the file") == 0; }, 10000)) << "the box stayed";
        EXPECT_TRUE (waitForInputFocus (x, run.app.window, 5000)) << "the main window did not get the keyboard back after the box";

        // Without a click, the keys reach the edit as before the box.
        playAndStop ("after the box");

        // ctrl+Z undoes: the clip is back.
        ASSERT_TRUE (press ("ctrl+z"));
        EXPECT_TRUE (waitFor ([&] { return findLongestRun (run.grab(), stripY, 100, size.x - 450, isClipRed).getLength() >= 150; }, 5000))
            << "ctrl+Z did not undo after the box";
        saveScreenshot (run.grab(), run.name + " undone");

        EXPECT_TRUE (run.log().contains ("The project file to open does not exist: /music/Missing.quorvelle"));
        EXPECT_TRUE (logHasNoUnexpectedErrors (run.home));
    });
}

TEST_F (UIInteractionScreenTest, TheDeleteKeyRemovesAClickedClipAndCtrlZBringsItBack)
{
    ColourSchemeRuns runs;
    runs.name = "delete a clip";
    const auto size = runs.size;

    const auto clipsIn = [] (const juce::File& file)
    {
        quorvelle_engine::Edit saved ({}, quorvelle_engine::Edit::roleNotLiveEdit, nullptr, 10, file);
        int n = 0;

        for (auto* t : saved.getTracksOfType<quorvelle_engine::AudioTrack>())
            n += t->getClips().size();

        return n;
    };

    forEachColourScheme (temp.folder, runs, [&] { return createEdit(); }, [&] (ColourSchemeRun& run)
    {
        const auto str = [] (int v) { return std::to_string (v); };
        const int stripY = stripRowY();
        const auto strip = findSteadyClipStrip (run, size.x);

        if (run.warmUp)
            return;

        ASSERT_FALSE (strip.isEmpty()) << "no clip strip on the track\n" << run.log();
        ASSERT_EQ (clipsIn (run.editFile), 1);

        // A click on the clip selects it; Delete takes it away.
        const int clickX = strip.getStart() + strip.getLength() / 2;
        ASSERT_TRUE (run.xdo ({ "mousemove", str (clickX), str (stripY), "click", "1" }));
        juce::Image selected;
        EXPECT_TRUE (run.app.waitUntilSteady (selected)) << "the selected clip";
        saveScreenshot (selected, run.name + " selected");
        ASSERT_TRUE (run.xdo ({ "key", "Delete" }));

        EXPECT_TRUE (waitFor ([&] { return findLongestRun (run.grab(), stripY, 100, size.x - 450, isClipRed).getLength() < 50; }, 5000))
            << "the clip is still drawn after Delete\n" << run.log();
        saveScreenshot (run.grab(), run.name + " deleted");
        ASSERT_TRUE (saveWithCtrlS (run.displayName(), run.editFile));
        EXPECT_EQ (clipsIn (run.editFile), 0) << "the saved edit still holds the clip";

        // ctrl+Z brings it back.
        ASSERT_TRUE (run.xdo ({ "mousemove", "1000", str (stripY + 300), "key", "ctrl+z" }));
        EXPECT_TRUE (waitFor ([&] { return findLongestRun (run.grab(), stripY, 100, size.x - 450, isClipRed).getLength() >= 150; }, 5000))
            << "ctrl+Z did not bring the clip back";
        saveScreenshot (run.grab(), run.name + " undone");
        EXPECT_TRUE (logHasNoUnexpectedErrors (run.home));
    });
}
