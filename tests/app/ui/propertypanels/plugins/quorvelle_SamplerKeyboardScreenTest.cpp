// The real application on an X display of the test's own, opened on an edit whose first
// track holds a sampler with one sound over keys 48 .. 96: a click on its tile shows the
// sampler's editor, the range marker's high end dragged with xdotool to key 84 narrows
// the sound's range, ctrl+S saves it, and the edit opened again shows the marker there;
// in both colour schemes, with screenshots.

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
    /** The first sound of the first sampler in a saved edit, or an invalid tree. */
    juce::ValueTree firstSavedSamplerSound (const juce::File& editFile)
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

    /** A mono WAV of a second of a half-scale 441 Hz sine. */
    juce::File writeKeyboardScreenTone (const juce::File& f)
    {
        juce::WavAudioFormat format;
        f.deleteFile();
        std::unique_ptr<juce::AudioFormatWriter> w (format.createWriterFor (new juce::FileOutputStream (f), 44100.0, 1, 16, {}, 0));
        juce::AudioBuffer<float> b (1, 44100);

        for (int i = 0; i < b.getNumSamples(); ++i)
            b.setSample (0, i, 0.5f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 441.0 * i / 44100.0));

        w->writeFromAudioSampleBuffer (b, 0, b.getNumSamples());
        return f;
    }

    class SamplerKeyboardScreenTest  : public LookAndFeelTest
    {
    protected:
        /** The edit, with a sampler of one sound (keys 48 .. 96, root 72) first on track 1;
            notes where its tile is in the track list of that width.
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
                const auto wave = writeKeyboardScreenTone (project->getProjectFolder().getChildFile ("tone.wav"));
                auto item = project->createNewItem (wave, "wave", "tone", {}, ProjectItem::imported, true);
                ASSERT_NE (item, nullptr);

                auto* track = edit.getTracksOfType<AudioTrack>()[0];
                juce::ValueTree v (ModelIds::FILTER);
                v.setProperty (ModelIds::type, "sampler", nullptr);
                auto f = track->getFilterList()->insertFilter (v, 0);
                auto* sampler = dynamic_cast<SamplerFilter*> (f.get());
                ASSERT_NE (sampler, nullptr);
                ASSERT_TRUE (sampler->addSound (item->getID(), "tone", 0.0, 0.0, 0.0f).isEmpty());
                sampler->setSoundParams (0, 72, 48, 96);

                tileInList = findFirstFilterTileInList (edit, *track, listWidth);
            });
        }

        juce::Rectangle<int> tileInList;
    };
}

TEST_F (SamplerKeyboardScreenTest, DraggingTheRangeMarkerNarrowsTheSavedSoundAndItShowsOnReopening)
{
    if (const auto missing = findMissingScreenTestTools(); ! missing.empty())
        GTEST_SKIP() << missing;

    const juce::Point<int> size (1920, 1080);
    const int tabTop = MainWindow::menuBarHeight + MainWindowContent::tabBarDepth;
    const int listTop = tabTop + 39, listLeft = 4;
    const int listWidth = size.x - 8 - 14;

    // The properties panel sits in the middle of the edit tab's bottom quarter; the
    // sampler's editor takes the top 8 rows of its grid of 32 columns.
    const PanelScreenGeometry geometry (size);
    const auto panel = geometry.panel;

    const auto editorArea = geometry.rowBounds (0, 0, 32, 8);
    ASSERT_GT (editorArea.getHeight(), 60);

    // Where the keys and the range marker are on the screen, from an editor of that size
    // over a sound of the same keys.
    juce::Rectangle<int> keys, rangeMarker, rootMarker;
    std::function<int (int)> keyX;
    {
        auto edit = Edit::createNewEdit();
        auto* track = edit->insertNewAudioTrack ({}, nullptr);
        juce::ValueTree v (ModelIds::FILTER);
        v.setProperty (ModelIds::type, "sampler", nullptr);
        auto f = track->getFilterList()->insertFilter (v, 0);
        auto* s = dynamic_cast<SamplerFilter*> (f.get());
        ASSERT_NE (s, nullptr);
        ASSERT_TRUE (s->addSound (ProjectItemID (1, 2), "tone", 0.0, 0.0, 0.0f).isEmpty());
        s->setSoundParams (0, 72, 48, 96);
        SelectableList list;
        list.add (f.get());
        SamplerComponent editor (PropertyID ("Quorvelle Sampler"), {}, list);
        editor.setSize (editorArea.getWidth(), editorArea.getHeight());
        keys = editor.getKeyboard().getBounds() + editorArea.getPosition();
        rangeMarker = editor.getRangeMarker().getBounds() + editorArea.getPosition();
        rootMarker = editor.getRootMarker().getBounds() + editorArea.getPosition();
        const int keysX = keys.getX(), keysW = keys.getWidth();
        keyX = [keysX, keysW] (int key) { return keysX + keysW / 256 + (key * keysW) / 128 + 1; };
    }

    ASSERT_GT (keys.getWidth(), 256);

    // The high end's arrow, pressed in the marker's right half clear of the root marker.
    const juce::Point<int> press (keyX (96), rangeMarker.getY() + rangeMarker.getHeight() / 2);
    ASSERT_TRUE (rangeMarker.contains (press));
    ASSERT_FALSE (rootMarker.contains (press));
    ASSERT_GT (press.x, rangeMarker.getCentreX());

    JackScreenSession session;
    ASSERT_TRUE (session.start (temp.folder, "1920x1200x24"));
    auto& server = session.server;
    const auto editFile = createEdit (listWidth);
    ASSERT_FALSE (tileInList.isEmpty());

    const auto move = [&] (juce::Point<int> p)
    {
        return runXdotool (server.displayName, { "mousemove", std::to_string (p.x), std::to_string (p.y) });
    };

    // First the drag and the save in the light scheme, then the edit opened again in the
    // dark one.
    for (const char* scheme : { "Light Scheme", "Default" })
    {
        SCOPED_TRACE (scheme);
        const bool reopening = juce::String (scheme) == "Default";
        const juce::String name = juce::String ("sampler keyboard ") + scheme;
        const AppHome home (temp.folder.getChildFile (name.removeCharacters (" ")));
        ASSERT_TRUE (prepareJackHome (home, ! reopening, editFile));
        ASSERT_TRUE (move ({ 1000, 300 }));

        ApplicationOnScreen app (session);
        ASSERT_TRUE (app.start (home, { editFile.getFullPathName().toStdString() }, size));
        const auto grab = [&] { return app.grab(); };

        const auto tile = tileInList.translated (listLeft, listTop);
        const auto tileCore = tile.reduced (12, 8);
        const auto background = getSchemeColour (scheme, "background");

        juce::Image shot;
        EXPECT_TRUE (waitFor ([&] { shot = grab(); return countPixelsUnlike (shot, tileCore, background, 12) > tileCore.getWidth() * tileCore.getHeight() / 3; }, 30000))
            << home.getLogFile().loadFileAsString();

        // A click on the tile selects the sampler: its keys appear, the black ones
        // drawn in black.
        const auto blackKeyRow = keys.withHeight (keys.getHeight() / 2).reduced (2, 2);
        int clicks = 0;
        EXPECT_TRUE (waitFor ([&]
        {
            if (clicks++ % 20 == 0)
                runXdotool (server.displayName, { "mousemove", std::to_string (tile.getCentreX()), std::to_string (tile.getCentreY()), "click", "1" });

            shot = grab();
            return countPixelsUnlike (shot, blackKeyRow, juce::Colours::black, 10) < blackKeyRow.getWidth() * blackKeyRow.getHeight() * 3 / 4;
        }, 10000)) << "no sampler keys at " << keys.toString();

        ASSERT_TRUE (move ({ 1000, 300 }));
        juce::Thread::sleep (300);
        shot = grab();
        saveScreenshot (shot, name + (reopening ? " reopened" : " before the drag"));

        // An arrow stands just above the keys at each end of the range.
        const auto arrowAt = [&] (const juce::Image& im, int key)
        {
            return coloursMatch (im.getPixelAt (keyX (key), keys.getY() - 3), juce::Colours::white, 4);
        };

        if (reopening)
        {
            EXPECT_TRUE (arrowAt (shot, 48));
            EXPECT_TRUE (arrowAt (shot, 84));
            EXPECT_FALSE (arrowAt (shot, 96));
            app.close();
            break;
        }

        EXPECT_TRUE (arrowAt (shot, 96));

        // Drag the high end down to key 84, a few pixels at a time.
        ASSERT_TRUE (move (press));
        juce::Thread::sleep (200);
        ASSERT_TRUE (runXdotool (server.displayName, { "mousedown", "1" }));

        for (int step = 1; step <= 8; ++step)
        {
            ASSERT_TRUE (move ({ press.x + (keyX (84) - press.x) * step / 8, press.y }));
            juce::Thread::sleep (30);
        }

        ASSERT_TRUE (runXdotool (server.displayName, { "mouseup", "1" }));
        ASSERT_TRUE (move ({ 1000, 300 }));

        EXPECT_TRUE (waitFor ([&] { shot = grab(); return arrowAt (shot, 84) && ! arrowAt (shot, 96); }, 10000))
            << "the marker did not follow the drag";
        saveScreenshot (shot, name + " after the drag");

        // ctrl+S saves the edit, whose sound then covers 48 .. 84 with its root unchanged.
        int presses = 0;
        juce::ValueTree sound;
        EXPECT_TRUE (waitFor ([&]
        {
            if (presses++ % 40 == 0)
                runXdotool (server.displayName, { "key", "ctrl+s" });

            sound = firstSavedSamplerSound (editFile);
            return sound.isValid() && (int) sound.getProperty ("maxNote", 0) != 96;
        }, 10000)) << "saved: " << sound.getProperty ("maxNote").toString();

        app.close();

        ASSERT_TRUE (sound.isValid());
        EXPECT_EQ ((int) sound.getProperty ("minNote"), 48);
        EXPECT_EQ ((int) sound.getProperty ("maxNote"), 84);
        EXPECT_EQ ((int) sound.getProperty (ModelIds::keyNote), 72);

        EXPECT_TRUE (getUnexpectedErrorLines (home.getLogFile().loadFileAsString()).isEmpty())
            << home.getLogFile().loadFileAsString();
    }
}
