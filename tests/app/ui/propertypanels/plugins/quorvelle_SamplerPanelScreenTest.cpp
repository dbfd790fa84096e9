// The real application on an X display of the test's own, opened on an edit whose first
// track holds a sampler with one sound: a click on its tile shows the sampler's editor
// with the sound's waveform, a drag of the gain knob with xdotool turns it up, and the
// edit saved with ctrl+S holds the raised gain; in both colour schemes, with screenshots.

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
    class SamplerPanelScreenTest  : public LookAndFeelTest
    {
    protected:
        /** The edit, with a sampler of one sound (a second of tone, then a second of
            silence) first on track 1; notes where its tile is in the track list of that
            width, as the application lays it out.
        */
        juce::File createEdit (int listWidth)
        {
            return writeEditWithFirstTrackFilter (temp.folder.getChildFile (juce::Uuid().toString()), listWidth, tileInList,
                                                  [] (Edit& edit, AudioTrack& track)
            {
                const auto wave = writeToneThenSilence (edit.getProject()->getProjectFolder().getChildFile ("tone.wav"), 44100, 88200);
                ASSERT_NE (insertSamplerWithSound (edit, track, wave), nullptr);
            });
        }

        juce::Rectangle<int> tileInList;
    };
}

TEST_F (SamplerPanelScreenTest, DraggingTheGainKnobRaisesTheSavedSoundsGain)
{
    const FilterPanelScreen screen;

    // The properties panel sits in the middle of the edit tab's bottom quarter, its rows on
    // a grid of 32 columns; the sampler's editor takes the top 8 rows of it.
    const auto panel = screen.geometry.panel;
    const auto editorArea = screen.geometry.rowBounds (0, 0, 32, 8);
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

    forEachColourScheme (temp.folder, filterPanelRuns ("sampler panel"), [&]
    {
        auto editFile = createEdit (screen.listWidth);
        EXPECT_FALSE (tileInList.isEmpty());
        return editFile;
    },
    [&] (ColourSchemeRun& run)
    {
        ASSERT_FALSE (tileInList.isEmpty());

        // A click on the tile selects the sampler: its editor appears.
        juce::Image unselected;
        EXPECT_TRUE (selectFilterByItsTile (run, screen.tileOnScreen (tileInList), panel, unselected));

        // The sound's waveform: its first half (the tone) is inked, its second half not.
        juce::Image selected;
        const auto leftHalf = waveformArea.withWidth (waveformArea.getWidth() / 2).reduced (8, 6);
        const auto rightHalf = leftHalf.translated (waveformArea.getWidth() / 2, 0);
        EXPECT_TRUE (waitFor ([&]
        {
            selected = run.grab();
            return countPixelsUnlike (selected, leftHalf, selected.getPixelAt (rightHalf.getCentreX(), rightHalf.getY()), 40)
                     > leftHalf.getWidth() * leftHalf.getHeight() / 4;
        }, 10000)) << "no waveform in " << waveformArea.toString();
        saveScreenshot (selected, run.name + " sampler selected");

        // Turn the gain knob from straight up (0 dB) round to three o'clock.
        const float r = 0.6f * (float) radius;
        std::vector<juce::Point<int>> path { knobCentre - juce::Point<int> (0, (int) r) };

        for (int step = 1; step <= 9; ++step)
        {
            const float a = juce::MathConstants<float>::halfPi * (float) step / 9.0f;
            path.push_back (knobCentre + juce::Point<int> (juce::roundToInt (r * std::sin (a)), -juce::roundToInt (r * std::cos (a))));
        }

        ASSERT_TRUE (dragThrough (run.displayName(), path, 30, 200));
        ASSERT_TRUE (run.xdo ({ "mousemove", "1000", "300" }));
        juce::Thread::sleep (300);
        saveScreenshot (run.grab(), run.name + " gain turned up");

        // ctrl+S saves the edit, whose sound then has the raised gain: three o'clock is 216
        // of the knob's 252 degrees over -24 .. 24 dB.
        const float expected = -24.0f + 48.0f * 216.0f / 252.0f;
        juce::ValueTree sound;
        EXPECT_TRUE (pressCtrlSUntil (run.displayName(), [&]
        {
            sound = findSavedFilter (run.editFile, "sampler").getChildWithName (ModelIds::SOUND);
            return sound.isValid() && (float) sound.getProperty (ModelIds::gainDb, 0.0f) > 10.0f;
        })) << "saved gain: " << sound.getProperty (ModelIds::gainDb).toString();

        run.app.close();

        ASSERT_TRUE (sound.isValid());
        EXPECT_NEAR ((float) sound.getProperty (ModelIds::gainDb), expected, 1.0f);
        EXPECT_TRUE (logHasNoUnexpectedErrors (run.home));
    });
}
