// The real application on an X display of the test's own, opened on an edit whose first
// track holds a sampler with one sound: a click on its tile shows the sampler's editor
// with the sound's waveform, a drag of the gain knob with xdotool turns it up, and the
// edit saved with ctrl+S holds the raised gain; in both colour schemes, with screenshots.

#include "../quorvelle_PanelScreenGeometry.h"
#include "../../../quorvelle_XTestSupport.h"
#include "../../../quorvelle_ScreenTestEdits.h"
#include "../../quorvelle_LookAndFeelTestSupport.h"

#include <ui/edit/TrackComponent.h>
#include <ui/edit/TrackComponentHolder.h>
#include <ui/edit/plugins/FilterComponent.h>
#include <ui/mainwindow/MainWindow.h>
#include <ui/mainwindow/MainWindowContent.h>
#include <ui/properties/UIPropertyPanel.h>
#include <ui/propertypanels/DetailComponentHolder.h>
#include <ui/propertypanels/plugins/SamplerFilterPanel.h>

#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/edit/quorvelle_EditViewState.h>
#include <quorvelle_engine/model/tracks/quorvelle_AudioTrack.h>
#include <quorvelle_engine/plugins/quorvelle_AudioFilterList.h>
#include <quorvelle_engine/plugins/internal/effects/quorvelle_SamplerFilter.h>
#include <quorvelle_engine/project/quorvelle_Project.h>
#include <quorvelle_engine/project/quorvelle_ProjectItem.h>
#include <quorvelle_engine/selection/quorvelle_SelectionManager.h>


using namespace quorvelle_app_test;
using namespace quorvelle_engine;

namespace
{
    /** The saved edit's first sampler sound, or an invalid tree. */
    juce::ValueTree savedSamplerSound (const juce::File& editFile)
    {
        std::function<juce::ValueTree (const juce::ValueTree&)> find = [&] (const juce::ValueTree& v) -> juce::ValueTree
        {
            if (v.hasType (ModelIds::FILTER) && v[ModelIds::type].toString() == "sampler")
                return v.getChildWithName (ModelIds::SOUND);

            for (auto child : v)
                if (auto found = find (child); found.isValid())
                    return found;

            return {};
        };

        if (auto xml = juce::parseXML (editFile))
            return find (juce::ValueTree::fromXml (*xml));

        return {};
    }

    /** A mono WAV of a half-scale 441 Hz sine for its first half, silence after. */
    juce::File writeScreenTestTone (const juce::File& f)
    {
        juce::WavAudioFormat format;
        f.deleteFile();
        std::unique_ptr<juce::AudioFormatWriter> w (format.createWriterFor (new juce::FileOutputStream (f), 44100.0, 1, 16, {}, 0));
        juce::AudioBuffer<float> b (1, 88200);
        b.clear();

        for (int i = 0; i < 44100; ++i)
            b.setSample (0, i, 0.5f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 441.0 * i / 44100.0));

        w->writeFromAudioSampleBuffer (b, 0, b.getNumSamples());
        return f;
    }

    class SamplerPanelScreenTest  : public LookAndFeelTest
    {
    protected:
        /** The edit, with a sampler of one sound first on track 1; notes where its tile is
            in the track list of that width, as the application lays it out.
        */
        juce::File createEdit (int listWidth)
        {
            quorvelle_test::TestEditSetup setup;
            setup.numTracks = 2;

            return writeProjectEdit (temp.folder.getChildFile (juce::Uuid().toString()), setup, [&] (Edit& edit)
            {
                auto& view = edit.getViewState();
                view.viewLeft = 0.0;
                view.viewRight = 40.0;
                view.filtersVisible = true;
                setAudioTrackRowHeights (edit, 60.0);

                auto project = edit.getProject();
                ASSERT_NE (project, nullptr);
                const auto wave = writeScreenTestTone (project->getProjectFolder().getChildFile ("tone.wav"));
                auto item = project->createNewItem (wave, "wave", "tone", {}, ProjectItem::imported, true);
                ASSERT_NE (item, nullptr);

                auto* track = edit.getTracksOfType<AudioTrack>()[0];
                juce::ValueTree v (ModelIds::FILTER);
                v.setProperty (ModelIds::type, "sampler", nullptr);
                auto f = track->getFilterList()->insertFilter (v, 0);
                auto* sampler = dynamic_cast<SamplerFilter*> (f.get());
                ASSERT_NE (sampler, nullptr);
                ASSERT_TRUE (sampler->addSound (item->getID(), "tone", 0.0, 0.0, 0.0f).isEmpty());

                tileInList = findFirstFilterTileInList (edit, *track, listWidth);
            });
        }

        juce::Rectangle<int> tileInList;
    };
}

TEST_F (SamplerPanelScreenTest, DraggingTheGainKnobRaisesTheSavedSoundsGain)
{
    if (const auto missing = findMissingScreenTestTools(); ! missing.empty())
        GTEST_SKIP() << missing;

    const juce::Point<int> size (1920, 1080);
    const int tabTop = MainWindow::menuBarHeight + MainWindowContent::tabBarDepth;
    const int listTop = tabTop + 39, listLeft = 4;
    const int listWidth = size.x - 8 - 14;

    // The properties panel sits in the middle of the edit tab's bottom quarter, its rows on
    // a grid of 32 columns; the sampler's editor takes the top 8 rows of it.
    const PanelScreenGeometry geometry (size);
    const auto panel = geometry.panel;

    const auto editorArea = geometry.rowBounds (0, 0, 32, 8);
    ASSERT_GT (editorArea.getHeight(), 60);

    // Where the gain knob's centre is and how large it is, from an editor of that size.
    juce::Point<int> knobCentre;
    int radius = 0;
    juce::Rectangle<int> waveformArea;
    {
        auto edit = Edit::createNewEdit();
        auto* track = edit->insertNewAudioTrack ({}, nullptr);
        juce::ValueTree v (ModelIds::FILTER);
        v.setProperty (ModelIds::type, "sampler", nullptr);
        auto f = track->getFilterList()->insertFilter (v, 0);
        SelectableList s;
        s.add (f.get());
        SamplerComponent editor (PropertyID ("Quorvelle Sampler"), {}, s);
        editor.setSize (editorArea.getWidth(), editorArea.getHeight());
        auto& knob = editor.getVolumeKnob();
        knobCentre = editorArea.getPosition() + knob.getPosition() + knob.getCentre().roundToInt();
        radius = (int) knob.getRadius();
        waveformArea = editor.getWaveform().getBounds() + editorArea.getPosition();
    }

    ASSERT_GT (radius, 10);

    JackScreenSession session;
    ASSERT_TRUE (session.start (temp.folder, "1920x1200x24"));
    auto& server = session.server;

    for (const char* scheme : { "Default", "Light Scheme" })
    {
        SCOPED_TRACE (scheme);
        const auto editFile = createEdit (listWidth);
        ASSERT_FALSE (tileInList.isEmpty());
        const juce::String name = juce::String ("sampler panel ") + scheme;
        const AppHome home (temp.folder.getChildFile (name.removeCharacters (" ")));
        ASSERT_TRUE (prepareJackHome (home, juce::String (scheme) != "Default", editFile));
        ASSERT_TRUE (runXdotool (server.displayName, { "mousemove", "1000", "300" }));

        ApplicationOnScreen app (session);
        ASSERT_TRUE (app.start (home, { editFile.getFullPathName().toStdString() }, size));
        const auto grab = [&] { return app.grab(); };

        const auto tile = tileInList.translated (listLeft, listTop);
        const auto tileCore = tile.reduced (12, 8);
        const auto background = getSchemeColour (scheme, "background");

        juce::Image shot;
        EXPECT_TRUE (waitFor ([&] { shot = grab(); return countPixelsUnlike (shot, tileCore, background, 12) > tileCore.getWidth() * tileCore.getHeight() / 3; }, 30000))
            << home.getLogFile().loadFileAsString();
        juce::Thread::sleep (500);
        const auto unselected = grab();

        // A click on the tile selects the sampler: its editor appears.
        const auto click = tile.getCentre();
        EXPECT_TRUE (app.clickUntilAreaChanges (click, unselected, panel)) << "no sampler panel appeared";

        ASSERT_TRUE (runXdotool (server.displayName, { "mousemove", "1000", "300" }));

        // The sound's waveform: its first half (the tone) is inked, its second half not.
        juce::Image selected;
        const auto leftHalf = waveformArea.withWidth (waveformArea.getWidth() / 2).reduced (8, 6);
        const auto rightHalf = leftHalf.translated (waveformArea.getWidth() / 2, 0);
        EXPECT_TRUE (waitFor ([&]
        {
            selected = grab();
            return countPixelsUnlike (selected, leftHalf, selected.getPixelAt (rightHalf.getCentreX(), rightHalf.getY()), 40)
                     > leftHalf.getWidth() * leftHalf.getHeight() / 4;
        }, 10000)) << "no waveform in " << waveformArea.toString();
        saveScreenshot (selected, name + " sampler selected");

        // Turn the gain knob from straight up (0 dB) round to three o'clock.
        const auto move = [&] (juce::Point<int> p)
        {
            return runXdotool (server.displayName, { "mousemove", std::to_string (p.x), std::to_string (p.y) });
        };

        const float r = 0.6f * (float) radius;
        ASSERT_TRUE (move (knobCentre - juce::Point<int> (0, (int) r)));
        juce::Thread::sleep (200);
        ASSERT_TRUE (runXdotool (server.displayName, { "mousedown", "1" }));

        for (int step = 1; step <= 9; ++step)
        {
            const float a = juce::MathConstants<float>::halfPi * (float) step / 9.0f;
            ASSERT_TRUE (move (knobCentre + juce::Point<int> (juce::roundToInt (r * std::sin (a)), -juce::roundToInt (r * std::cos (a)))));
            juce::Thread::sleep (30);
        }

        ASSERT_TRUE (runXdotool (server.displayName, { "mouseup", "1" }));
        ASSERT_TRUE (runXdotool (server.displayName, { "mousemove", "1000", "300" }));
        juce::Thread::sleep (300);
        saveScreenshot (grab(), name + " gain turned up");

        // ctrl+S saves the edit, whose sound then has the raised gain: three o'clock is 216
        // of the knob's 252 degrees over -24 .. 24 dB.
        const float expected = -24.0f + 48.0f * 216.0f / 252.0f;
        int presses = 0;
        juce::ValueTree sound;
        EXPECT_TRUE (waitFor ([&]
        {
            if (presses++ % 40 == 0)
                runXdotool (server.displayName, { "key", "ctrl+s" });

            sound = savedSamplerSound (editFile);
            return sound.isValid() && (float) sound.getProperty (ModelIds::gainDb, 0.0f) > 10.0f;
        }, 10000)) << "saved gain: " << sound.getProperty (ModelIds::gainDb).toString();

        app.close();

        ASSERT_TRUE (sound.isValid());
        EXPECT_NEAR ((float) sound.getProperty (ModelIds::gainDb), expected, 1.0f);

        EXPECT_TRUE (getUnexpectedErrorLines (home.getLogFile().loadFileAsString()).isEmpty())
            << home.getLogFile().loadFileAsString();
    }
}
