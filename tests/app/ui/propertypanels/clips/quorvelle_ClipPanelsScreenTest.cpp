// The real application on an X display of the test's own, opened on an edit with one
// audio clip of a sine: a click on the clip shows the audio clip panel in the properties
// panel along the bottom of the edit tab, a click on its mute button mutes the clip, and
// the edit saved with ctrl+S holds the muted clip; its "Render Clip" menu renders the clip
// through the Render dialog in place of the clip, which the saved edit then holds; in both
// colour schemes, with screenshots.

#include "../quorvelle_PanelScreenGeometry.h"
#include "../../../quorvelle_XTestSupport.h"
#include "../../../quorvelle_ScreenTestEdits.h"
#include "../../render/quorvelle_RenderDialogDriver.h"

#include <ui/mainwindow/MainWindow.h>
#include <ui/mainwindow/MainWindowContent.h>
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
    double difference (juce::Colour a, juce::Colour b)
    {
        return std::abs (a.getRed() - b.getRed()) + std::abs (a.getGreen() - b.getGreen()) + std::abs (a.getBlue() - b.getBlue());
    }

    double difference (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> area)
    {
        double sum = 0;

        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                sum += difference (a.getPixelAt (x, y), b.getPixelAt (x, y));

        return sum / juce::jmax (1, area.getWidth() * area.getHeight());
    }

    class ClipPanelsScreenTest  : public AppTest
    {
    protected:
        /** One track 120 pixels high with a clip from 10 s to 30 s of a 441 Hz sine; the
            view from 0 to 40 s.
        */
        juce::File createEdit()
        {
            const auto wave = temp.folder.getChildFile ("sine.wav");
            {
                juce::WavAudioFormat format;
                std::unique_ptr<juce::AudioFormatWriter> w (format.createWriterFor (new juce::FileOutputStream (wave), 44100.0, 1, 16, {}, 0));
                juce::AudioBuffer<float> b (1, 44100 * 20);

                for (int i = 0; i < b.getNumSamples(); ++i)
                    b.setSample (0, i, 0.5f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 441.0 * i / 44100.0));

                w->writeFromAudioSampleBuffer (b, 0, b.getNumSamples());
            }

            quorvelle_test::TestEditSetup setup;
            setup.numTracks = 1;

            return writeProjectEdit (temp.folder.getChildFile (juce::Uuid().toString()), setup, [&] (Edit& edit)
            {
                auto& track = *edit.getTracksOfType<AudioTrack>().getFirst();
                juce::ValueTree v (ModelIds::CLIP);
                v.setProperty (ModelIds::type, "wave", nullptr);
                v.setProperty (ModelIds::name, "Sine", nullptr);
                v.setProperty (ModelIds::start, 10.0, nullptr);
                v.setProperty (ModelIds::length, 20.0, nullptr);
                track.state.appendChild (v, nullptr);

                if (auto* clip = dynamic_cast<WaveAudioClip*> (track.getClips().getLast()))
                    clip->setSourceFile (wave, true);

                edit.getViewState().viewLeft = 0.0;
                edit.getViewState().viewRight = 40.0;
                rowTop = setAudioTrackRowHeights (edit, 120.0).getFirst();
            });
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
    if (const auto missing = findMissingScreenTestTools(); ! missing.empty())
        GTEST_SKIP() << missing;

    JackScreenSession session;
    ASSERT_TRUE (session.start (temp.folder, "1920x1200x24"));
    auto& server = session.server;
    const juce::Point<int> size (1920, 1080);

    // A first start on a fresh display is a warm-up (see the track list's screen test).
    for (int run = 0; run < 3; ++run)
    {
        const bool warmUp = run == 0;
        const char* scheme = run == 2 ? "Light Scheme" : "Default";
        SCOPED_TRACE (scheme);
        const auto editFile = createEdit();
        const juce::String name = juce::String ("clip panel ") + scheme + (warmUp ? " first start" : "");
        const AppHome home (temp.folder.getChildFile (name.removeCharacters (" ")));
        ASSERT_TRUE (prepareJackHome (home, juce::String (scheme) != "Default", editFile));
        ASSERT_TRUE (runXdotool (server.displayName, { "mousemove", "1000", "900" }));

        ApplicationOnScreen app (session);
        ASSERT_TRUE (app.start (home, { editFile.getFullPathName().toStdString() }, size));

        const int tabTop = MainWindow::menuBarHeight + MainWindowContent::tabBarDepth;
        const int listTop = tabTop + 39, listLeft = 4;
        const int rowY = listTop + rowTop;
        const auto grab = [&] { return app.grab(); };

        // The properties panel sits in the middle of the edit tab's bottom quarter, its
        // rows on a grid of 32 columns (as the edit tab and the panel holder lay them out).
        const PanelScreenGeometry geometry (size);
        const auto holder = geometry.holder, panel = geometry.panel;

        const auto rowCentre = [&] (int gx, int gy, int gw) { return geometry.rowCentre (gx, gy, gw); };

        // The clip: below the strip's top bar, the longest run of its red.
        int e0 = -1, e1 = -1;
        const bool found = waitFor ([&]
        {
            const auto run = findLongestRun (grab(), rowY + 22, listLeft + 110, size.x - 20, isClipRed);
            e0 = run.getStart();
            e1 = run.getEnd();
            return run.getLength() >= 400;
        }, warmUp ? 15000 : 30000);

        const auto close = [&] { app.close(); };

        if (warmUp)
        {
            close();
            continue;
        }

        ASSERT_TRUE (found) << home.getLogFile().loadFileAsString();
        juce::Thread::sleep (300);
        const auto unselected = grab();
        saveScreenshot (unselected, name + " nothing selected");

        // A click on the clip shows its panel.
        const int midX = (e0 + e1) / 2;
        int clicks = 0;
        EXPECT_TRUE (waitFor ([&]
        {
            if (clicks++ % 20 == 0)
                runXdotool (server.displayName, { "mousemove", std::to_string (midX), std::to_string (rowY + 90), "click", "1" });

            return difference (grab(), unselected, panel) > 2.0;
        }, 10000)) << "no clip panel appeared";

        ASSERT_TRUE (runXdotool (server.displayName, { "mousemove", "1000", "900" }));
        juce::Thread::sleep (500);
        const auto selected = grab();
        saveScreenshot (selected, name + " clip selected");

        // The mute button (grid 15, 0, one column) mutes the clip: its strip changes.
        const juce::Rectangle<int> clipBody (midX - 100, rowY + 30, 200, 60);
        ASSERT_TRUE (runXdotool (server.displayName, { "mousemove", std::to_string (rowCentre (15, 0, 1).x),
                                                       std::to_string (rowCentre (15, 0, 1).y), "click", "1" }));
        EXPECT_TRUE (waitFor ([&] { return difference (grab(), selected, clipBody) > 10.0; }, 5000))
            << "the mute button did not change the clip";
        ASSERT_TRUE (runXdotool (server.displayName, { "mousemove", "1000", "900" }));
        juce::Thread::sleep (300);
        saveScreenshot (grab(), name + " clip muted");

        // ctrl+S saves the edit, which then holds the muted clip.
        int presses = 0;
        EXPECT_TRUE (waitFor ([&]
        {
            if (presses++ % 40 == 0)
                runXdotool (server.displayName, { "key", "ctrl+s" });

            return savedClipAttribute (editFile, "mute") == "1";
        }, 10000)) << "saved mute: " << savedClipAttribute (editFile, "mute");

        EXPECT_TRUE (getUnexpectedErrorLines (home.getLogFile().loadFileAsString()).isEmpty())
            << home.getLogFile().loadFileAsString();

        close();
    }
}

TEST_F (ClipPanelsScreenTest, RenderClipReplacesTheClipWithItsRenderInTheSavedEdit)
{
    if (const auto missing = findMissingScreenTestTools(); ! missing.empty())
        GTEST_SKIP() << missing;

    JackScreenSession session;
    ASSERT_TRUE (session.start (temp.folder, "1920x1200x24"));
    auto& server = session.server;
    auto& x = *session.x;
    const auto d = server.displayName;
    const juce::Point<int> size (1920, 1080);

    for (int run = 0; run < 3; ++run)
    {
        const bool warmUp = run == 0;
        const char* scheme = run == 2 ? "Light Scheme" : "Default";
        SCOPED_TRACE (scheme);
        const auto editFile = createEdit();
        const juce::String name = juce::String ("clip render ") + scheme + (warmUp ? " first start" : "");
        const AppHome home (temp.folder.getChildFile (name.removeCharacters (" ")));
        ASSERT_TRUE (prepareJackHome (home, juce::String (scheme) != "Default", editFile));
        ASSERT_TRUE (runXdotool (d, { "mousemove", "1000", "900" }));

        ApplicationOnScreen app (session);
        ASSERT_TRUE (app.start (home, { editFile.getFullPathName().toStdString() }, size));

        const int tabTop = MainWindow::menuBarHeight + MainWindowContent::tabBarDepth;
        const int rowY = tabTop + 39 + rowTop;
        const auto grab = [&] { return app.grab(); };
        const PanelScreenGeometry geometry (size);

        int e0 = -1, e1 = -1;
        const bool found = waitFor ([&]
        {
            const auto r = findLongestRun (grab(), rowY + 22, 4 + 110, size.x - 20, isClipRed);
            e0 = r.getStart();
            e1 = r.getEnd();
            return r.getLength() >= 400;
        }, warmUp ? 15000 : 30000);

        if (warmUp)
        {
            app.close();
            continue;
        }

        ASSERT_TRUE (found) << home.getLogFile().loadFileAsString();
        juce::Thread::sleep (300);
        const auto unselected = grab();
        const int midX = (e0 + e1) / 2;
        ASSERT_TRUE (app.clickUntilAreaChanges ({ midX, rowY + 90 }, unselected, geometry.panel)) << "no clip panel appeared";
        ASSERT_TRUE (runXdotool (d, { "mousemove", "1000", "900" }));
        juce::Thread::sleep (500);
        saveScreenshot (grab(), name + " clip selected");

        // "Render Clip" (grid 24, 6, eight columns wide): the fourth item renders the clip
        // and replaces it.
        unsigned long dialog = 0;

        for (int attempt = 0; attempt < 4 && dialog == 0; ++attempt)
            if (chooseFromMenuWithKeys (x, d, geometry.rowCentre (24, 6, 8), { "Down", "Down", "Down", "Down", "Return" }))
                waitFor ([&] { return (dialog = x.findViewableWindow ("Render")) != 0; }, 10000);

        ASSERT_NE (dialog, 0u) << home.getLogFile().loadFileAsString();
        juce::Rectangle<int> area;
        ASSERT_TRUE (waitFor ([&] { area = x.getScreenBounds (dialog); return area.getWidth() == 24 * 30 + 12; }, 10000));

        // The live preview writes "Sine Render.wav" beside the edit.
        const auto rendered = editFile.getSiblingFile ("Sine Render.wav");
        EXPECT_TRUE (waitFor ([&] { return rendered.existsAsFile() && rendered.getSize() > 100000; }, 20000));
        juce::Thread::sleep (500);
        saveScreenshot (x.grabScreen (area), name + " render dialog");

        clickAt (d, renderDialogRenderButton (area));
        ASSERT_TRUE (waitFor ([&] { return x.findViewableWindow ("Render") == 0; }, 20000));
        ASSERT_TRUE (runXdotool (d, { "mousemove", "1000", "900" }));
        juce::Thread::sleep (800);
        saveScreenshot (grab(), name + " clip rendered");

        // Saved: the render in place of the clip, where the clip began. A click on the
        // empty part of the track list gives the main window back the keys the dialog had.
        int presses = 0;
        EXPECT_TRUE (waitFor ([&]
        {
            if (presses++ % 40 == 0)
            {
                runXdotool (d, { "mousemove", "300", std::to_string (rowY + 330), "click", "1" });
                runXdotool (d, { "key", "ctrl+s" });
            }

            return savedClips (editFile) == juce::StringArray ("Sine Render@10.000");
        }, 10000)) << savedClips (editFile).joinIntoString (", ");

        EXPECT_TRUE (rendered.existsAsFile());
        EXPECT_TRUE (getUnexpectedErrorLines (home.getLogFile().loadFileAsString()).isEmpty())
            << home.getLogFile().loadFileAsString();

        app.close();
    }
}
