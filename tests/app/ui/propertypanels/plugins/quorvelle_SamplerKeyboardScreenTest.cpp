// The real application on an X display of the test's own, opened on an edit whose first
// track holds a sampler with one sound over keys 48 .. 96: a click on its tile shows the
// sampler's editor, the range marker's high end dragged with xdotool to key 84 narrows
// the sound's range, ctrl+S saves it, and the edit opened again, in the other colour
// scheme, shows the marker there; with screenshots.

#include "quorvelle_FilterPanelScreenSupport.h"
#include "../../quorvelle_LookAndFeelTestSupport.h"

#include <ui/propertypanels/plugins/SamplerFilterPanel.h>

#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/tracks/quorvelle_AudioTrack.h>
#include <quorvelle_engine/plugins/quorvelle_AudioFilterList.h>
#include <quorvelle_engine/plugins/internal/effects/quorvelle_SamplerFilter.h>
#include <quorvelle_engine/project/quorvelle_Project.h>
#include <quorvelle_engine/selection/quorvelle_SelectionManager.h>


using namespace quorvelle_app_test;
using namespace quorvelle_engine;

namespace
{
    class SamplerKeyboardScreenTest  : public LookAndFeelTest
    {
    protected:
        /** The edit, with a sampler of one sound (a second of tone over keys 48 .. 96, root
            72) first on track 1; notes where its tile is in the track list of that width.
        */
        juce::File createEdit (int listWidth)
        {
            return writeEditWithFirstTrackFilter (temp.folder.getChildFile (juce::Uuid().toString()), listWidth, tileInList,
                                                  [] (Edit& edit, AudioTrack& track)
            {
                const auto wave = writeToneThenSilence (edit.getProject()->getProjectFolder().getChildFile ("tone.wav"), 44100, 44100);
                auto* sampler = insertSamplerWithSound (edit, track, wave);
                ASSERT_NE (sampler, nullptr);
                sampler->setSoundParams (0, 72, 48, 96);
            });
        }

        juce::Rectangle<int> tileInList;
    };
}

TEST_F (SamplerKeyboardScreenTest, DraggingTheRangeMarkerNarrowsTheSavedSoundAndItShowsOnReopening)
{
    const FilterPanelScreen screen;

    // The properties panel sits in the middle of the edit tab's bottom quarter; the
    // sampler's editor takes the top 8 rows of its grid of 32 columns.
    const auto panel = screen.geometry.panel;
    const auto editorArea = screen.geometry.rowBounds (0, 0, 32, 8);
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

    // One edit for both runs: the drag and the save in the first scheme, then the edit
    // opened again in the other.
    const auto editFile = createEdit (screen.listWidth);
    ASSERT_FALSE (tileInList.isEmpty());
    bool reopening = false;

    forEachColourScheme (temp.folder, filterPanelRuns ("sampler keyboard"), [&] { return editFile; },
    [&] (ColourSchemeRun& run)
    {
        // A click on the tile selects the sampler: its keys appear, the black ones
        // drawn in black.
        juce::Image shot;
        EXPECT_TRUE (selectFilterByItsTile (run, screen.tileOnScreen (tileInList), panel, shot));
        const auto blackKeyRow = keys.withHeight (keys.getHeight() / 2).reduced (2, 2);
        EXPECT_TRUE (waitFor ([&]
        {
            shot = run.grab();
            return countPixelsUnlike (shot, blackKeyRow, juce::Colours::black, 10) < blackKeyRow.getWidth() * blackKeyRow.getHeight() * 3 / 4;
        }, 10000)) << "no sampler keys at " << keys.toString();

        juce::Thread::sleep (300);
        shot = run.grab();
        saveScreenshot (shot, run.name + (reopening ? " reopened" : " before the drag"));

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
            return;
        }

        EXPECT_TRUE (arrowAt (shot, 96));

        // Drag the high end down to key 84, a few pixels at a time.
        std::vector<juce::Point<int>> path { press };

        for (int step = 1; step <= 8; ++step)
            path.push_back ({ press.x + (keyX (84) - press.x) * step / 8, press.y });

        ASSERT_TRUE (dragThrough (run.displayName(), path, 30, 200));
        ASSERT_TRUE (run.xdo ({ "mousemove", "1000", "300" }));

        EXPECT_TRUE (waitFor ([&] { shot = run.grab(); return arrowAt (shot, 84) && ! arrowAt (shot, 96); }, 10000))
            << "the marker did not follow the drag";
        saveScreenshot (shot, run.name + " after the drag");

        // ctrl+S saves the edit, whose sound then covers 48 .. 84 with its root unchanged.
        juce::ValueTree sound;
        EXPECT_TRUE (pressCtrlSUntil (run.displayName(), [&]
        {
            sound = findSavedFilter (editFile, "sampler").getChildWithName (ModelIds::SOUND);
            return sound.isValid() && (int) sound.getProperty ("maxNote", 0) != 96;
        })) << "saved: " << sound.getProperty ("maxNote").toString();

        run.app.close();

        ASSERT_TRUE (sound.isValid());
        EXPECT_EQ ((int) sound.getProperty ("minNote"), 48);
        EXPECT_EQ ((int) sound.getProperty ("maxNote"), 84);
        EXPECT_EQ ((int) sound.getProperty (ModelIds::keyNote), 72);
        EXPECT_TRUE (logHasNoUnexpectedErrors (run.home));
        reopening = true;
    });
}
