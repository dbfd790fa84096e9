// The real application under Xvfb, in both schemes: the CPU meter and the task display
// at the right end of the tab row; a click on the meter opens the edit's "CPU Usage"
// window; "Revert to saved state" closes the edit, whose preview then renders in the
// background; the task display's list shows that job, and its cancel button, clicked
// with xdotool, stops it before any preview file is written.

#include "../../quorvelle_XTestSupport.h"
#include "../../quorvelle_ScreenTestEdits.h"
#include "../render/quorvelle_RenderDialogDriver.h"

#include <ui/mainwindow/CPUMeterComponent.h>
#include <ui/mainwindow/MainWindow.h>
#include <ui/mainwindow/MainWindowContent.h>
#include <ui/mainwindow/StatusDisplays.h>
#include <quorvelle_engine/model/clips/quorvelle_Clip.h>
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/tracks/quorvelle_AudioTrack.h>
#include <quorvelle_TestEdits.h>

#include <cmath>

using namespace quorvelle_app_test;

namespace
{
    /** The middle of the ring of the meter's first segment, on the screen. */
    juce::Point<int> firstSegmentPoint (juce::Rectangle<int> gauge)
    {
        const float angle = 3.820177f + (3.9709735f - 3.820177f) * 0.5f;
        const auto square = getStatusGaugeSquare (gauge.getWidth(), gauge.getHeight()) + gauge.getPosition().toFloat();
        return (square.getCentre() + juce::Point<float> (std::sin (angle), -std::cos (angle)) * square.getWidth() * 0.5f * 0.85f).roundToInt();
    }

    juce::Array<juce::File> findPreviewFiles (const juce::File& home)
    {
        return home.findChildFiles (juce::File::findFiles, true, "preview_*");
    }

    class StatusGaugesScreenTest  : public AppTest {};
}

TEST_F (StatusGaugesScreenTest, TheMeterOpensTheCpuWindowAndTheTaskListCancelsAPreviewRender)
{
    if (const auto missing = findMissingScreenTestTools(); ! missing.empty())
        GTEST_SKIP() << missing;

    JackScreenSession session;
    ASSERT_TRUE (session.start (temp.folder, "1600x1000x24"));
    auto& x = *session.x;
    const auto d = session.server.displayName;
    const juce::Point<int> size (1280, 800);

    for (auto* scheme : { "Default", "Light Scheme" })
    {
        SCOPED_TRACE (scheme);
        const juce::String name (juce::String ("status gauges ") + scheme);
        const auto folder = temp.folder.getChildFile (name.removeCharacters (" "));

        // Two tracks, the second clip four hours in: its preview takes long to render.
        quorvelle_test::TestEditSetup setup;
        setup.numTracks = 2;
        setup.clipFile = [] (int) { return quorvelle_test::getGeneratedWaveFile (3, { 44100.0, 16, 2.0 }); };
        folder.getChildFile ("edit").createDirectory();
        const auto editFile = writeProjectEdit (folder.getChildFile ("edit"), setup, [] (quorvelle_engine::Edit& edit)
        {
            if (auto* clip = edit.getTracksOfType<quorvelle_engine::AudioTrack>()[1]->getClips().getFirst())
                clip->setPosition (4 * 3600.0, 2.0, 0.0);
        });

        const AppHome home (folder);
        ASSERT_TRUE (prepareJackHome (home, juce::String (scheme) != "Default", editFile));

        ApplicationOnScreen app (session);
        ASSERT_TRUE (app.start (home, { editFile.getFullPathName().toStdString() }, size));
        const auto area = app.getArea();
        const auto window = app.window;

        const int top = area.getY() + MainWindow::menuBarHeight;
        const juce::Rectangle<int> meter (area.getRight() - 28, top + 2, MainWindowContent::gaugeSize, MainWindowContent::gaugeSize);
        const auto tasks = meter.translated (-(MainWindowContent::gaugeSize + 4), 0);
        const auto saveButton = findCommandListButton (area, 0, 2);
        const auto container = getSchemeColour (scheme, "containerBackground");
        const auto tabBar = getSchemeColour (scheme, "tabBarBackground");

        ASSERT_TRUE (waitFor ([&] { return countPixelsUnlike (x.grabScreen (saveButton), saveButton.withZeroOrigin(), container, 40) > 30; }, 30000))
            << home.getLogFile().loadFileAsString();
        ASSERT_TRUE (app.waitUntilSteady()) << "the edit";

        // Both gauges are drawn on the tab row: the meter's first segment is green.
        const auto row = x.grabScreen ({ area.getX(), top, area.getWidth(), MainWindowContent::tabBarDepth });
        saveScreenshot (row, name + " tab row");
        const auto segment = firstSegmentPoint (meter) - juce::Point<int> (area.getX(), top);
        EXPECT_TRUE (coloursMatch (row.getPixelAt (segment.x, segment.y), juce::Colour (0xff008000), 12))
            << row.getPixelAt (segment.x, segment.y).toDisplayString (true);
        EXPECT_GT (countPixelsUnlike (row, meter.translated (-area.getX(), -top), tabBar, 20), 60) << "no CPU meter";
        EXPECT_GT (countPixelsUnlike (row, tasks.translated (-area.getX(), -top), tabBar, 20), 20) << "no task display";

        // A click on the meter opens the edit's CPU usage window, with its table and buttons.
        ASSERT_TRUE (clickAt (d, meter.getCentre()));
        unsigned long cpuWindow = 0;

        ASSERT_TRUE (waitFor ([&]
        {
            for (auto& w : x.listViewableWindows())
                if (w.second.startsWith ("CPU Usage - "))
                    cpuWindow = w.first;

            return cpuWindow != 0;
        }, 10000)) << describeWindows (x, window);

        juce::Rectangle<int> cpuArea;
        ASSERT_TRUE (waitFor ([&] { cpuArea = x.getScreenBounds (cpuWindow); return cpuArea.getWidth() >= 700; }, 10000));
        const auto windowFill = getSchemeColour (scheme, "containerBackground");
        juce::Image cpuShot;
        EXPECT_TRUE (waitFor ([&]
        {
            cpuShot = x.grabScreen (cpuArea);
            return countPixelsUnlike (cpuShot, { 0, cpuArea.getHeight() - 60, cpuArea.getWidth(), 55 }, windowFill, 30) > 500
                    && countPixelsUnlike (cpuShot, { 10, 10, cpuArea.getWidth() - 20, 30 }, windowFill, 30) > 200;
        }, 10000)) << "the CPU usage window did not draw its buttons and table header";
        saveScreenshot (cpuShot, name + " CPU usage window");
        EXPECT_GT (countPixelsUnlike (cpuShot, { 0, cpuArea.getHeight() - 60, cpuArea.getWidth(), 55 }, windowFill, 30), 500)
            << "no buttons along the bottom";
        EXPECT_GT (countPixelsUnlike (cpuShot, { 10, 10, cpuArea.getWidth() - 20, 30 }, windowFill, 30), 200) << "no table header";

        const auto cpuWindowShows = [&]
        {
            for (auto& w : x.listViewableWindows())
                if (w.second.startsWith ("CPU Usage - "))
                    return true;

            return false;
        };

        x.requestClose (cpuWindow);
        ASSERT_TRUE (waitFor ([&] { return ! cpuWindowShows(); }, 10000)) << describeWindows (x, window);
        ASSERT_TRUE (runXdotool (d, { "windowfocus", std::to_string (window) }));

        // "Revert to saved state" closes the tab and opens the edit again; the closed
        // edit's preview renders in the background.
        unsigned long revertBox = 0;

        for (int attempt = 0; attempt < 3 && revertBox == 0; ++attempt)
            if (chooseFromMenuWithKeys (x, d, saveButton.getCentre(), { "Down", "Down", "Down", "Down", "Return" }))
                waitFor ([&] { return (revertBox = x.findViewableWindow ("Revert")) != 0; }, 10000);

        ASSERT_NE (revertBox, 0u) << describeWindows (x, window);
        ASSERT_TRUE (waitForInputFocus (x, revertBox, 5000)) << "the Revert box did not take the keyboard";
        ASSERT_TRUE (runXdotool (d, { "key", "Return" }));
        ASSERT_TRUE (waitFor ([&] { return x.findViewableWindow ("Revert") == 0; }, 10000));

        // The reopened edit opens as it was saved: hiding and closing the tab left no
        // temporary copy of the changes thrown away for it to offer.
        const auto loadingQuestion = [&]
        {
            for (auto& w : x.listViewableWindows())
                if (w.second.startsWith ("Loading edit: "))
                    return w.first;

            return 0ul;
        };

        if (waitFor ([&] { return loadingQuestion() != 0; }, 3000))
        {
            ADD_FAILURE() << "the reopened edit offered a temporary copy";
            EXPECT_TRUE (waitForInputFocus (x, loadingQuestion(), 5000)) << "the question did not take the keyboard";
            ASSERT_TRUE (runXdotool (d, { "key", "Escape" }));
            ASSERT_TRUE (waitFor ([&] { return loadingQuestion() == 0; }, 10000));
        }

        // The task display's list, in a call-out box below it, shows the preview job's
        // row once the closed edit has handed itself to the render (and the reopened
        // edit has loaded): a name at the left of the first row.
        unsigned long callOut = 0;
        juce::Rectangle<int> boxArea;
        juce::Image listShot;
        const juce::Rectangle<int> list (0, 0, 300, 300);
        const auto firstRowInk = [&] (const juce::Image& shot, juce::Rectangle<int> inList)
        {
            const int border = (shot.getWidth() - list.getWidth()) / 2;
            // Below the rows and clear of the "No current tasks!" text in the middle.
            const auto listFill = shot.getPixelAt (border + 280, border + 280);
            return countPixelsUnlike (shot, inList.translated (border, border), listFill, 40);
        };

        // The list is opened every half second until the job has started and shows in it.
        for (int attempt = 0; attempt < 10 && callOut == 0; ++attempt)
        {
            juce::Thread::sleep (500);
            const auto before = x.listViewableWindows();
            ASSERT_TRUE (clickAt (d, tasks.getCentre()));
            const auto shown = waitForMenuWindow (x, before, 10000);
            ASSERT_NE (shown, 0u) << describeWindows (x, window);
            ASSERT_TRUE (waitFor ([&] { boxArea = x.getScreenBounds (shown); return boxArea.getWidth() >= 300; }, 5000));
            waitFor ([&] { listShot = x.grabScreen (boxArea); return firstRowInk (listShot, { 2, 1, 150, 16 }) > 20; }, 1000);

            if (firstRowInk (listShot, { 2, 1, 150, 16 }) > 20)
                callOut = shown;
            else
                ASSERT_TRUE (runXdotool (d, { "key", "Escape" }));
        }

        ASSERT_NE (callOut, 0u) << "the task list never showed the preview job";
        saveScreenshot (listShot, name + " task list");

        // The first row's cancel cross, at the row's right end, is drawn in light grey.
        const int border = (boxArea.getWidth() - list.getWidth()) / 2;
        const juce::Rectangle<int> cross (border + list.getWidth() - 17, border + 1, 16, 16);
        const auto lightGrey = juce::Colour (0xffd3d3d3);
        int crossInk = 0;

        for (int y = cross.getY(); y < cross.getBottom(); ++y)
            for (int x0 = cross.getX(); x0 < cross.getRight(); ++x0)
                crossInk += coloursMatch (listShot.getPixelAt (x0, y), lightGrey, 40) ? 1 : 0;

        EXPECT_GT (crossInk, 8) << "no cancel cross";

        ASSERT_TRUE (clickAt (d, { boxArea.getX() + cross.getCentreX(), boxArea.getY() + cross.getCentreY() }));

        // The job ends at once and writes no preview; the open list drops its row.
        ASSERT_TRUE (waitFor ([&] { return firstRowInk (x.grabScreen (boxArea), { 2, 1, 150, 16 }) == 0; }, 10000))
            << "the job's row stayed";

        juce::Image afterCancel;
        ASSERT_TRUE (waitForSteadyPicture ([&] { return x.grabScreen (boxArea); }, afterCancel)) << "the task list after the cancel";
        saveScreenshot (afterCancel, name + " task list after cancel");
        EXPECT_TRUE (findPreviewFiles (home.home).isEmpty()) << findPreviewFiles (home.home)[0].getFullPathName();

        ASSERT_TRUE (runXdotool (d, { "key", "Escape" }));
        EXPECT_TRUE (app.quit (20000));
        EXPECT_TRUE (getUnexpectedErrorLines (home.getLogFile().loadFileAsString()).isEmpty())
            << getUnexpectedErrorLines (home.getLogFile().loadFileAsString()).joinIntoString ("\n");
    }
}
