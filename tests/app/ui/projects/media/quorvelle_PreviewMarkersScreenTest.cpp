// The markers of the media previews in the real application on an X display of the
// test's own. A click on an audio clip shows its panel, whose "Loop Properties" page shows
// the clip's file: the marker maker dragged onto the waveform adds a loop point there, a
// drag moves it, a drag far above it deletes it, and ctrl+Z brings it back; the edit saved
// with ctrl+S after each step holds the clip's loop points. In the Projects tab the
// recording's preview takes marked points the same way, which its project keeps. In both
// colour schemes, with screenshots.

#include "quorvelle_ProjectsTabScreenTestSupport.h"
#include "../../propertypanels/quorvelle_PanelScreenGeometry.h"
#include "../../../quorvelle_XGestures.h"

#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/project/quorvelle_ProjectItem.h>

using namespace quorvelle_app_test;
using namespace quorvelle_engine;

namespace
{
    class PreviewMarkersScreenTest  : public ProjectsTabScreenTest
    {
    protected:
        /** The values of the saved clip's loop points, in seconds of its 44.1 kHz file. */
        static std::vector<double> savedLoopPoints (const juce::File& editFile)
        {
            std::vector<double> points;
            std::function<void (const juce::XmlElement&)> find = [&] (const juce::XmlElement& e)
            {
                if (e.hasTagName ("LOOPPOINT"))
                    points.push_back ((double) e.getStringAttribute ("value").getLargeIntValue() / 44100.0);

                for (auto* child : e.getChildIterator())
                    find (*child);
            };

            if (auto xml = juce::parseXML (editFile))
                find (*xml);

            return points;
        }

        /** The marked points of the item as its saved project file holds them. */
        static juce::Array<double> savedMarks (const Made& made)
        {
            quorvelle_engine::Project project (made.projectFile);

            if (auto item = project.getProjectItemForID (quorvelle_engine::ProjectItemID::fromString (made.itemID)))
                return item->getMarkedPoints();

            return {};
        }

        /** A drag as a hand makes it: press, small steps over, a pause, release. */
        static bool dragOnScreen (const std::function<bool (std::vector<std::string>)>& xdo, juce::Point<int> origin,
                                  juce::Point<int> from, juce::Point<int> to, juce::Point<int> restingPlace)
        {
            const auto at = [&] (juce::Point<int> p) { return std::vector<std::string> { "mousemove", std::to_string (origin.x + p.x),
                                                                                          std::to_string (origin.y + p.y) }; };
            // Pressed, held, then moved in steps paced as a hand moves, and let go where the
            // last step took it.
            bool ok = xdo (at (from)) && xdo ({ "mousedown", "1" });
            juce::Thread::sleep (100);

            for (int step = 1; step <= 12 && ok; ++step)
            {
                ok = xdo (at (from + (to - from) * step / 12));
                juce::Thread::sleep (30);
            }

            return ok && xdo ({ "mouseup", "1" }) && xdo (at (restingPlace));
        }

        int rowTop = 0;
    };
}

TEST_F (PreviewMarkersScreenTest, TheMakerDroppedOnAClipsPreviewAddsALoopPointThatMovesGoesAndComesBackWithUndo)
{
    ColourSchemeRuns runs;
    runs.name = "preview markers";
    runs.pointer = { 1800, 700 };   // right of the clip, below the track: over nothing that reacts

    forEachColourScheme (temp.folder, runs, [&] { return writeSineClipEdit (temp.folder, rowTop); }, [&] (ColourSchemeRun& run)
    {
        const auto size = runs.size;
        const auto grab = [&] { return run.grab(); };
        const auto at = [] (juce::Point<int> p) { return std::vector<std::string> { "mousemove", std::to_string (p.x), std::to_string (p.y) }; };
        const PanelScreenGeometry geometry (size);
        const int rowY = geometry.tabTop + 39 + rowTop;

        // The clip: below the strip's top bar, the longest run of its red.
        juce::Range<int> clipRun;
        const bool found = waitFor ([&]
        {
            clipRun = findLongestRun (grab(), rowY + 22, 4 + 110, size.x - 20, isClipRed);
            return clipRun.getLength() >= 400;
        }, run.settleTimeoutMs());

        if (run.warmUp)
            return;

        ASSERT_TRUE (found) << run.home.getLogFile().loadFileAsString();
        auto before = grab();

        // 1. A click on the clip shows its panel; its second page, "Loop Properties",
        // shows the preview over grid columns 8 to 31, rows 0 to 6.
        int clicks = 0;
        ASSERT_TRUE (waitFor ([&]
        {
            if (clicks++ % 20 == 0)
                clickAt (run.displayName(), { clipRun.getStart() + clipRun.getLength() / 2, rowY + 90 });

            return meanPixelDifference (grab(), before, geometry.panel) > 2.0;
        }, 10000)) << "no clip panel appeared";

        const auto preview = geometry.rowBounds (8, 0, 24, 7);
        const int W = preview.getWidth() - 4, C = 24;
        const juce::Rectangle<int> wave (preview.getX() + 2, preview.getY() + 2, W - C - 2, preview.getHeight() - 4);
        const juce::Point<int> maker (preview.getX() + juce::roundToInt (preview.getWidth() * 0.975), preview.getY() + 15);
        const auto dark = getSchemeColour (run.scheme, "dark");
        const juce::Rectangle<int> waveBand (wave.getX() + 10, wave.getCentreY() - 3, wave.getWidth() - 20, 6);

        ASSERT_TRUE (run.xdo (at (runs.pointer)));
        clicks = 0;
        ASSERT_TRUE (waitFor ([&]
        {
            if (clicks++ % 20 == 0)
                clickAt (run.displayName(), geometry.tabCentre (1, 2));

            // The waveform against the box it is drawn on (its colour just inside its top).
            const auto image = grab();
            return countPixelsUnlike (image, waveBand, image.getPixelAt (wave.getX() + 4, wave.getY() + 3), 60) > waveBand.getWidth();
        }, 10000)) << "the loop page showed no waveform at " << wave.toString();

        ASSERT_TRUE (run.xdo (at (runs.pointer)));
        ASSERT_TRUE (waitFor ([&] { before = grab(); return meanPixelDifference (grab(), before, geometry.panel) < 0.5; }, 10000));
        saveScreenshot (before, run.name + " loop page");

        // The maker stands right of the waveform, above the play button.
        EXPECT_GT (countPixelsUnlike (before, { maker.x - 5, maker.y - 6, 10, 6 }, dark, 60), 20) << "no marker maker at " << maker.toString();

        const auto drag = [&] (juce::Point<int> from, juce::Point<int> to, const juce::String& what)
        {
            const bool ok = dragOnScreen ([&] (std::vector<std::string> args) { return run.xdo (std::move (args)); }, {}, from, to, runs.pointer);
            saveScreenshot (grab(), run.name + " " + what);
            return ok;
        };

        /** ctrl+S every two seconds until the saved edit's loop points pass the check. */
        std::vector<double> saved;
        const auto saveUntil = [&] (const std::function<bool (const std::vector<double>&)>& check)
        {
            return pressCtrlSUntil (run.displayName(), [&]
            {
                saved = savedLoopPoints (run.editFile);
                return check (saved);
            }, 20000);
        };

        const double secondsPerPixel = 20.0 / wave.getWidth();
        const int topOfPoint = preview.getY() + 1;

        // 2. The maker dropped on the middle of the waveform: a point at 10 s of the file.
        const juce::Point<int> middle (wave.getCentreX(), topOfPoint + 9);
        ASSERT_TRUE (drag (maker, { middle.x, maker.y }, "maker dragged"));
        const juce::Rectangle<int> pointArea (middle.x - 6, topOfPoint + 2, 12, 8);
        EXPECT_TRUE (waitFor ([&] { return meanPixelDifference (grab(), before, pointArea) > 20.0; }, 10000)) << "no point drawn";
        const auto added = grab();
        saveScreenshot (added, run.name + " point added");
        ASSERT_TRUE (saveUntil ([] (auto& p) { return p.size() == 1; })) << "saved points: " << saved.size();
        EXPECT_NEAR (saved[0], 10.0, 2 * secondsPerPixel);

        // 3. Dragged a tenth of the waveform to the right: 2 s later.
        const juce::Point<int> moved (middle.x + wave.getWidth() / 10, middle.y);
        ASSERT_TRUE (drag (middle, moved, "point dragged"));
        EXPECT_TRUE (waitFor ([&] { return meanPixelDifference (grab(), added, pointArea.withX (moved.x - 6)) > 20.0; }, 10000))
            << "the point did not follow the drag";
        ASSERT_TRUE (saveUntil ([] (auto& p) { return p.size() == 1 && p[0] > 11.0; })) << "saved points: " << saved.size();
        EXPECT_NEAR (saved[0], 12.0, 2 * secondsPerPixel);
        const auto movedShot = grab();

        // 4. Dragged 50 pixels up, well above its top, and released: it goes.
        ASSERT_TRUE (drag (moved, moved.translated (0, -50), "point dragged away"));
        EXPECT_TRUE (waitFor ([&] { return meanPixelDifference (grab(), movedShot, pointArea.withX (moved.x - 6)) > 20.0; }, 10000))
            << "the point is still drawn";
        saveScreenshot (grab(), run.name + " point deleted");
        ASSERT_TRUE (saveUntil ([] (auto& p) { return p.empty(); })) << "saved points: " << saved.size();

        // 5. ctrl+Z brings it back where it was.
        ASSERT_TRUE (run.xdo ({ "key", "ctrl+z" }));
        EXPECT_TRUE (waitFor ([&] { return meanPixelDifference (grab(), movedShot, pointArea.withX (moved.x - 6)) < 5.0; }, 10000))
            << "the point was not drawn again";
        saveScreenshot (grab(), run.name + " deletion undone");
        ASSERT_TRUE (saveUntil ([] (auto& p) { return p.size() == 1; })) << "saved points: " << saved.size();
        EXPECT_NEAR (saved[0], 12.0, 2 * secondsPerPixel);

        EXPECT_TRUE (logHasNoUnexpectedErrors (run.home));
    });
}

TEST_F (PreviewMarkersScreenTest, TheMakerDroppedOnAnItemsPreviewMarksAPointThatItsProjectKeepsTillItIsDraggedAway)
{
    runOnTheProjectsItems ("item markers", [&] (Screen& s, const ProjectsTab& tab)
    {
        selectTheRecordingAndWaitForItsPreview (s, tab);

        if (HasFatalFailure())
            return;

        const auto row = tab.getPreviewRow();
        const auto wave = tab.getPreviewOverlay();
        const juce::Point<int> maker (row.getX() + juce::roundToInt (row.getWidth() * 0.975), row.getY() + 15);
        const juce::Point<int> aside (100, 300);   // the empty part of the projects tree
        const auto dark = getSchemeColour (s.scheme, "dark");
        const auto xdo = [&] (std::vector<std::string> args) { return s.xdo (std::move (args)); };
        const double secondsPerPixel = 2.0 / wave.getWidth();

        ASSERT_TRUE (s.xdo (s.at (aside)));
        juce::Image before;
        ASSERT_TRUE (waitForSteadyPicture ([&] { return s.grab(); }, before)) << "the preview with the pointer aside";
        EXPECT_GT (s.inkIn (before, { maker.x - 5, maker.y - 6, 10, 6 }, dark), 20) << "no marker maker at " << maker.toString();

        juce::Array<double> marks;
        const auto savedUntil = [&] (const std::function<bool (const juce::Array<double>&)>& check)
        {
            return waitFor ([&] { marks = savedMarks (s.made); return check (marks); }, 20000);
        };

        // The maker dropped on the middle of the waveform: a point at 1 s, kept in the
        // project's file.
        const juce::Point<int> middle (wave.getCentreX(), row.getY() + 10);
        const juce::Rectangle<int> pointArea (middle.x - 6, row.getY() + 3, 12, 6);
        ASSERT_TRUE (dragOnScreen (xdo, s.origin, maker, { middle.x, maker.y }, aside));
        EXPECT_TRUE (waitFor ([&] { return s.inkIn (s.grab(), pointArea, before.getPixelAt (pointArea.getX(), pointArea.getY())) > 20; }, 10000))
            << "no point drawn";
        const auto added = s.grab();
        saveScreenshot (added, s.name + " point added");
        ASSERT_TRUE (savedUntil ([] (auto& m) { return m.size() == 1; })) << "saved marks: " << marks.size();
        EXPECT_NEAR (marks[0], 1.0, 2 * secondsPerPixel);

        // Dragged a quarter of the waveform to the left: at half a second.
        const juce::Point<int> moved (middle.x - wave.getWidth() / 4, middle.y);
        ASSERT_TRUE (dragOnScreen (xdo, s.origin, middle, moved, aside));
        ASSERT_TRUE (savedUntil ([] (auto& m) { return m.size() == 1 && m[0] < 0.8; })) << "saved marks: " << marks.size();
        EXPECT_NEAR (marks[0], 0.5, 2 * secondsPerPixel);
        saveScreenshot (s.grab(), s.name + " point dragged");

        // Dragged well below the preview and released: the point goes.
        ASSERT_TRUE (dragOnScreen (xdo, s.origin, moved, moved.translated (0, 90), aside));
        ASSERT_TRUE (savedUntil ([] (auto& m) { return m.isEmpty(); })) << "saved marks: " << marks.size();
        const auto removed = s.grab();
        saveScreenshot (removed, s.name + " point deleted");
        EXPECT_LT (s.inkIn (removed, pointArea.withX (moved.x - 6), before.getPixelAt (moved.x - 6, pointArea.getY())), 5)
            << "the point is still drawn";
    });
}
