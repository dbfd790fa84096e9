// The real application on an X display of the test's own, opened on an edit whose one
// track plays a steady tone and shows its volume curve: xdotool double-clicks two points
// onto the curve and drags them into a rising ramp, the screenshot shows the ramp, and
// the edit saved with ctrl+S renders louder at the ramp's end than at its start by what
// the two points say. In the Default and the Light colour scheme.

#include "quorvelle_CurveScreenSupport.h"
#include "../trackitems/quorvelle_AudioStripTestSupport.h"
#include "../../render/quorvelle_RenderReadBack.h"
#include "../../widgets/quorvelle_FakeMousePointer.h"
#include "../quorvelle_EditScreenWaits.h"

#include <ui/ColourScheme.h>
#include <ui/LookAndFeelInstances.h>
#include <ui/mainwindow/MainWindow.h>
#include <ui/mainwindow/MainWindowContent.h>
#include <ui/mainwindow/StatusDisplays.h>
#include <quorvelle_engine/model/clips/quorvelle_FadeAutomation.h>
#include <quorvelle_engine/model/clips/quorvelle_WaveAudioClip.h>
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/edit/quorvelle_EditViewState.h>
#include <quorvelle_engine/model/tracks/quorvelle_AudioTrack.h>
#include <quorvelle_engine/plugins/internal/quorvelle_VolumeAndPanFilter.h>
#include <quorvelle_engine/project/quorvelle_ProjectManager.h>
#include <quorvelle_TestEdits.h>

#include <csignal>

using namespace quorvelle_app_test;
using namespace quorvelle_engine;

namespace
{
    /** The lane of the track's row on screen, scaled by the clip's strip (0 to 12 s). */
    struct CurveLane
    {
        juce::Range<int> strip;
        int rowY = 0;

        double getPixelsPerSecond() const   { return strip.getLength() / 12.0; }
        int xAt (double t) const            { return juce::roundToInt (strip.getStart() + t * getPixelsPerSecond()); }

        /** The curve, right of the clip where the lane is empty (and left of the curve's
            name at the lane's top right): the row in the track's height that stands out
            most from the lane near the row's bottom.
        */
        int curveYAt (const juce::Image& image, double t) const
        {
            const int px = xAt (t);
            return findRowMostUnlike (image, px, rowY + 2, rowY + 118, image.getPixelAt (px, rowY + 108), 40);
        }
    };

    class AutomationCurveScreenTest  : public AppTest
    {
    protected:
        /** One track 120 pixels high playing a 441 Hz tone of peak 0.5 from 0 to 12 s, its
            volume at position 0.5 and shown as its curve; the view from 0 to 20 s, no snapping.
        */
        juce::File createEdit (bool withFlatSegment = false)
        {
            tone = writeSine (temp.folder.getChildFile ("tone.wav"), { 0.5f, 0.5f }, 12.0);
            quorvelle_test::TestEditSetup setup;
            setup.numTracks = 1;

            return writeProjectEdit (temp.folder, setup, [this, withFlatSegment] (Edit& edit)
            {
                itemID = edit.getProjectItemID();
                auto& track = *edit.getTracksOfType<AudioTrack>().getFirst();
                track.height = 120.0;

                auto v = newClipState ("wave", "tone", 0.0, 12.0);
                v.setProperty (ModelIds::id, edit.createNewItemID().toString(), nullptr);
                track.state.appendChild (v, nullptr);

                if (auto* clip = dynamic_cast<WaveAudioClip*> (track.getClips().getLast()))
                    clip->setSourceFile (tone, true);
                else
                    ADD_FAILURE() << "no clip";

                auto* volume = getVolumePlugin (track)->volumeParameter.get();
                volume->setParameter (0.5f, false);
                track.setCurrentAutoParam (volume);

                if (withFlatSegment)
                {
                    volume->getCurve().addPoint (2.0, 0.5f, 0.0f);
                    volume->getCurve().addPoint (10.0, 0.5f, 0.0f);
                }

                auto& view = edit.getViewState();
                view.viewLeft = 0.0;
                view.viewRight = 20.0;
                view.snapToTimecode = false;
                rowTop = setAudioTrackRowHeights (edit, 120.0)[0];
            });
        }

        int rowTop = 0;
        ProjectItemID itemID;
        juce::File tone;
    };

    /** The bounding box of the pixels of the picture unlike its colour by more than 40
        (colourDistance); empty when there are none.
    */
    juce::Rectangle<int> findInk (const juce::Image& image, juce::Colour background)
    {
        int left = image.getWidth(), top = image.getHeight(), right = -1, bottom = -1;

        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                if (colourDistance (image.getPixelAt (x, y), background) > 40)
                {
                    left = juce::jmin (left, x);
                    right = juce::jmax (right, x);
                    top = juce::jmin (top, y);
                    bottom = juce::jmax (bottom, y);
                }

        return right < 0 ? juce::Rectangle<int>() : juce::Rectangle<int> (left, top, right - left + 1, bottom - top + 1);
    }

    /** Where the text of the rollover help line goes when it reads the tooltip, in the
        line's own area: the line of a main window's content of that size painted in this
        process, with the application's look-and-feel, over the tab bar's colour.
    */
    juce::Rectangle<int> findRolloverTextArea (juce::Rectangle<int> line, const juce::String& tooltip)
    {
        struct TipComp  : public juce::Component, public juce::SettableTooltipClient {};
        TipComp tip;
        tip.setTooltip (tooltip);
        FakeMousePointer pointer;
        pointer.underMouse = &tip;

        RolloverHelpDisplay display;
        display.setSize (line.getWidth(), line.getHeight());
        display.update();

        juce::Image image (juce::Image::ARGB, line.getWidth(), line.getHeight(), true);
        {
            juce::Graphics g (image);
            g.fillAll (schemeColours.tabBarBackground);
            display.paint (g);
        }

        return findInk (image, schemeColours.tabBarBackground);
    }
}

TEST_F (AutomationCurveScreenTest, ARampDrawnWithTheMouseIsShownSavedAndHeard)
{
    const auto str = [] (int v) { return std::to_string (v); };
    ColourSchemeRuns runs;
    runs.name = "automation curve";
    const auto size = runs.size;

    forEachColourScheme (temp.folder, runs, [&] { return createEdit(); }, [&] (ColourSchemeRun& run)
    {

        const int rowY = trackListTopLeft().y + rowTop;

        // The clip's strip (0 to 12 s) gives the lane's left edge and scale; it must be
        // found at the same place twice running while the window settles. It is probed
        // above the middle of the row, where the flat curve crosses it.
        juce::Image shot;
        const auto strip = waitForSteadyClipStrip (run, size.x, rowY + 40, shot);

        if (run.warmUp)
            return;

        saveScreenshot (shot, run.name + " opened");
        ASSERT_FALSE (strip.isEmpty()) << "no clip strip on the track\n" << run.log();

        const CurveLane lane { strip, rowY };
        const double pixelsPerSecond = lane.getPixelsPerSecond();
        const auto xAt = [&] (double t) { return lane.xAt (t); };
        const auto curveYAt = [&] (const juce::Image& image, double t) { return lane.curveYAt (image, t); };

        const int flatY = curveYAt (shot, 13.0);
        ASSERT_GT (flatY, rowY + 30) << "the volume curve is not drawn across the lane";
        ASSERT_LT (flatY, rowY + 90);
        EXPECT_NEAR (curveYAt (shot, 14.0), flatY, 1) << "the curve is flat";

        // The moves, presses and releases below reach the application in the order the
        // server sends them; the waits are for what each step draws. A point shows as a
        // mark on the curve around it.
        const auto around = [] (int px, int py) { return juce::Rectangle<int> (px - 6, py - 6, 12, 12); };

        // Two double-clicks on the curve put points at 2 s and 10 s (the pair's interval
        // is xdotool's 80 ms delay).
        const auto doubleClickAt = [&] (int px, int py)
        {
            const auto before = run.grab();
            run.xdo ({ "mousemove", str (px), str (py + 40) });
            run.xdo ({ "mousemove", str (px), str (py) });
            run.xdo ({ "click", "--repeat", "2", "--delay", "80", "1" });
            juce::Image after;
            EXPECT_TRUE (waitForAreaChange (run.app, before, around (px, py), 3.0, 5000, after))
                << "no point showed where the curve was double-clicked at " << px;
        };

        const int x2 = xAt (2.0), x10 = xAt (10.0);
        doubleClickAt (x2, flatY);
        doubleClickAt (x10, flatY);
        EXPECT_TRUE (waitForSteadyPicture (run.app, 5000, shot)) << "the window kept changing after the double-clicks";
        saveScreenshot (shot, run.name + " two points");

        // Drags: the first point 25 pixels down, the second 25 up; the point follows the
        // pointer while the button is held.
        const auto dragPoint = [&] (int px, int fromY, int toY)
        {
            const auto before = run.grab();
            run.xdo ({ "mousemove", str (px), str (fromY + 40) });
            run.xdo ({ "mousemove", str (px), str (fromY) });
            run.xdo ({ "mousedown", "1" });

            for (int step = 1; step <= 5; ++step)
                run.xdo ({ "mousemove", str (px), str (fromY + (toY - fromY) * step / 5) });

            juce::Image during;
            EXPECT_TRUE (waitForAreaChange (run.app, before, around (px, toY), 3.0, 5000, during))
                << "the point at " << px << " did not follow the drag to " << toY;
            run.xdo ({ "mouseup", "1" });
        };

        dragPoint (x2, flatY, flatY + 25);
        dragPoint (x10, flatY, flatY - 25);

        // Away from the lane, the screenshot shows the ramp: low before 2 s, high after 10 s.
        run.xdo ({ "mousemove", str (size.x - 300), str (1000) });
        EXPECT_TRUE (waitFor ([&] { shot = run.grab(); return std::abs (curveYAt (shot, 13.0) - (flatY - 25)) <= 2; }, 5000)
                      && waitForSteadyPicture (run.app, 5000, shot))
            << "the curve after the last point did not come to rest raised";
        saveScreenshot (shot, run.name + " ramp");
        EXPECT_NEAR (curveYAt (shot, 13.0), flatY - 25, 2) << "after the last point";
        EXPECT_NEAR (curveYAt (shot, 14.0), flatY - 25, 2) << "held to the right";

        // ctrl+S saves the edit.
        EXPECT_TRUE (saveWithCtrlS (run.displayName(), run.editFile));

        EXPECT_TRUE (logHasNoUnexpectedErrors (run.home));
        run.app.close();

        // The saved curve: two points near where they were drawn, the first lower.
        Edit saved (itemID, Edit::roleNotLiveEdit, nullptr, 10, run.editFile);
        auto tracks = saved.getTracksOfType<AudioTrack>();
        ASSERT_GE (tracks.size(), 1);
        auto* savedClip = dynamic_cast<WaveAudioClip*> (tracks[0]->getClips().getFirst());
        ASSERT_NE (savedClip, nullptr);
        // The clip names the tone by its project item, which this process's project list
        // does not resolve after the application rewrote the list: it is given the file.
        if (savedClip->currentSourceFile != tone)
            savedClip->setSourceFile (tone, false);

        ASSERT_EQ (savedClip->currentSourceFile, tone);
        auto& curve = getVolumePlugin (*tracks[0])->volumeParameter->getCurve();
        ASSERT_EQ (curve.getNumPoints(), 2);
        const double tolerance = 3.0 / pixelsPerSecond;
        EXPECT_NEAR (curve.getPointTime (0), 2.0, tolerance);
        EXPECT_NEAR (curve.getPointTime (1), 10.0, tolerance);
        const float v0 = curve.getPointValue (0), v1 = curve.getPointValue (1);
        EXPECT_LT (v0, 0.45f);
        EXPECT_GT (v1, 0.55f);
        EXPECT_NEAR (v1 - 0.5f, 0.5f - v0, 0.03f) << "25 pixels each way";

        // Rendered, the tone's level at 1 s and at 11 s differ as the fader's gains for
        // the two values: 10^(ln p + 0.3) each.
        juce::String error;
        const auto b = renderEditToBuffer (saved, temp.folder.getChildFile (run.name.removeCharacters (" ") + ".wav"),
                                           { 0.0, 12.0 }, audioStripTestRate, error);
        ASSERT_GT (b.getNumSamples(), 0) << error;
        const auto rmsAround = [&] (double t) { return b.getRMSLevel (0, (int) ((t - 0.1) * audioStripTestRate), (int) (0.2 * audioStripTestRate)); };
        const auto gain = [] (float position) { return std::pow (10.0, std::log ((double) position) + 0.3); };
        const double expected = gain (v1) / gain (v0);
        EXPECT_NEAR (rmsAround (11.0) / rmsAround (1.0), expected, expected * 0.03);
    });
}

TEST_F (AutomationCurveScreenTest, OverTheLineTheHelpSaysADragMovesItAndTheDragDoes)
{
    const auto str = [] (int v) { return std::to_string (v); };
    ColourSchemeRuns runs;
    runs.name = "automation curve line";
    runs.userSettings.set ("popupHelpEnabled", "0");
    const auto size = runs.size;

    // The rollover help line of the window's content, and where the line's help goes in
    // it, painted here with the application's look-and-feel; the old help was shorter.
    auto& instances = *LookAndFeelInstances::getInstance();
    instances.createLookAndFeels();
    instances.chooseFont();
    instances.setLightColourScheme (false);

    // The line's own rows, above the edge of the tab bar's row.
    MainWindowContent content;
    content.setSize (size.x, size.y - MainWindow::menuBarHeight);
    const auto line = content.getRolloverHelpDisplay().getBounds().translated (0, MainWindow::menuBarHeight).withTrimmedBottom (1);
    const auto helpText = findRolloverTextArea (line, "Drag up or down to move this line; double-click (or alt-click) to create a new point$automationcurve");
    const auto oldHelpText = findRolloverTextArea (line, "Click and drag (or double-click) to create a new point$automationcurve");
    ASSERT_FALSE (helpText.isEmpty());
    ASSERT_GT (std::abs (helpText.getX() - oldHelpText.getX()) + std::abs (helpText.getHeight() - oldHelpText.getHeight()), 10)
        << "the two helps would take the same place";

    forEachColourScheme (temp.folder, runs, [&] { return createEdit (true); }, [&] (ColourSchemeRun& run)
    {
        const int rowY = trackListTopLeft().y + rowTop;
        juce::Image shot;
        const auto strip = waitForSteadyClipStrip (run, size.x, rowY + 40, shot);

        if (run.warmUp)
            return;

        ASSERT_FALSE (strip.isEmpty()) << "no clip strip on the track\n" << run.log();
        const CurveLane lane { strip, rowY };
        const auto xAt = [&] (double t) { return lane.xAt (t); };
        const auto curveYAt = [&] (const juce::Image& image, double t) { return lane.curveYAt (image, t); };

        // The line between the points at 2 s and 10 s, and held after them, at the curve's
        // value: found right of the clip.
        const int flatY = curveYAt (shot, 13.0);
        ASSERT_GT (flatY, rowY + 30) << "the volume curve is not drawn across the lane";
        ASSERT_LT (flatY, rowY + 90);

        // The pointer rests on the line at 4 s, between the points and away from the
        // segment's handle (at 6 s): the help line reads what a drag and a double-click do.
        const int x4 = xAt (4.0);
        const auto bar = shot.getPixelAt (line.getX() + 1, line.getY() + 1);
        ASSERT_TRUE (run.xdo ({ "mousemove", str (x4), str (flatY + 40) }));
        ASSERT_TRUE (run.xdo ({ "mousemove", str (x4), str (flatY + 2) }));
        juce::Rectangle<int> shown;
        const bool read = waitFor ([&]
        {
            shot = run.grab();
            shown = findInk (shot.getClippedImage (line), bar);
            return std::abs (shown.getX() - helpText.getX()) <= 3 && std::abs (shown.getHeight() - helpText.getHeight()) <= 3;
        }, 5000);
        saveScreenshot (shot, run.name + " help");
        EXPECT_TRUE (read) << "the help line shows text at " << shown.toString() << ", the line's help goes at " << helpText.toString()
                           << " (the old help at " << oldHelpText.toString() << ")";
        EXPECT_NEAR (shown.getRight(), helpText.getRight(), 3);
        EXPECT_NEAR (shown.getY(), helpText.getY(), 3);

        // The drag it names: 20 pixels up moves the whole line, right of the last point too.
        const auto before = run.grab();
        ASSERT_TRUE (run.xdo ({ "mousedown", "1" }));

        for (int step = 1; step <= 5; ++step)
            ASSERT_TRUE (run.xdo ({ "mousemove", str (x4), str (flatY + 2 - 20 * step / 5) }));

        EXPECT_TRUE (waitFor ([&] { shot = run.grab(); return std::abs (curveYAt (shot, 13.0) - (flatY - 20)) <= 2; }, 5000))
            << "the line did not follow the drag";
        ASSERT_TRUE (run.xdo ({ "mouseup", "1" }));
        run.xdo ({ "mousemove", str (size.x - 300), str (1000) });
        EXPECT_TRUE (waitForSteadyPicture (run.app, 5000, shot));
        saveScreenshot (shot, run.name + " dragged");
        EXPECT_NEAR (curveYAt (shot, 13.0), flatY - 20, 2);

        EXPECT_TRUE (saveWithCtrlS (run.displayName(), run.editFile));
        EXPECT_TRUE (logHasNoUnexpectedErrors (run.home));
        run.app.close();

        // Saved: the same two points, both raised alike, none added.
        Edit saved (itemID, Edit::roleNotLiveEdit, nullptr, 10, run.editFile);
        auto* savedTrack = saved.getTracksOfType<AudioTrack>().getFirst();
        ASSERT_NE (savedTrack, nullptr);
        auto& curve = getVolumePlugin (*savedTrack)->volumeParameter->getCurve();
        ASSERT_EQ (curve.getNumPoints(), 2);
        EXPECT_EQ (curve.getPointTime (0), 2.0);
        EXPECT_EQ (curve.getPointTime (1), 10.0);
        EXPECT_GT (curve.getPointValue (0), 0.55f);
        EXPECT_FLOAT_EQ (curve.getPointValue (0), curve.getPointValue (1));
    });

    instances.setLightColourScheme (false);
}
