// The real application on an X display of the test's own, opened on an edit whose first
// track holds the built-in low-pass filter: a click on its tile shows its panel, and the
// Low-pass and High-pass toggles behave as a radio pair under clicks by xdotool: clicking
// the mode already set leaves its light on, clicking the other switches the lights and the
// saved mode; in both colour schemes, with screenshots.

#include "quorvelle_FilterPanelScreenSupport.h"
#include "../../quorvelle_LookAndFeelTestSupport.h"

#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/tracks/quorvelle_AudioTrack.h>
#include <quorvelle_engine/plugins/quorvelle_AudioFilterList.h>

using namespace quorvelle_app_test;
using namespace quorvelle_engine;

namespace
{
    class LowPassPanelScreenTest  : public LookAndFeelTest
    {
    protected:
        /** The edit, with a low-pass filter first on track 1; notes where its tile is in the
            track list of that width, as the application lays it out.
        */
        juce::File createEdit (int listWidth)
        {
            return writeEditWithFirstTrackFilter (temp.folder.getChildFile (juce::Uuid().toString()), listWidth, tileInList,
                                                  [] (Edit&, AudioTrack& track)
            {
                juce::ValueTree v (ModelIds::FILTER);
                v.setProperty (ModelIds::type, "lowpass", nullptr);
                ASSERT_NE (track.getFilterList()->insertFilter (v, 0), nullptr);
            });
        }

        juce::Rectangle<int> tileInList;
    };
}

TEST_F (LowPassPanelScreenTest, TheModeTogglesAreARadioPair)
{
    const FilterPanelScreen screen;
    const auto panel = screen.geometry.panel;

    // The two toggles, as the panel lays its rows out on its grid of 32 columns.
    const auto lowPass = screen.geometry.rowBounds (0, 2, 6, 1);
    const auto highPass = screen.geometry.rowBounds (0, 3, 6, 1);
    ASSERT_GT (lowPass.getHeight(), 10);

    forEachColourScheme (temp.folder, filterPanelRuns ("low-pass panel"), [&]
    {
        auto editFile = createEdit (screen.listWidth);
        EXPECT_FALSE (tileInList.isEmpty());
        return editFile;
    },
    [&] (ColourSchemeRun& run)
    {
        ASSERT_FALSE (tileInList.isEmpty());

        juce::Image unselected;
        EXPECT_TRUE (selectFilterByItsTile (run, screen.tileOnScreen (tileInList), panel, unselected));

        juce::Image start;
        ASSERT_TRUE (run.app.waitUntilSteady (start, 5000, { panel })) << "the low-pass panel";
        saveScreenshot (start, run.name + " low-pass set");

        // A click on a toggle, the pointer put aside again; the panel once it is steady.
        const auto clickToggle = [&] (juce::Rectangle<int> toggle)
        {
            juce::Image after;
            EXPECT_TRUE (clickAt (run.displayName(), toggle.getCentre()));
            EXPECT_TRUE (run.xdo ({ "mousemove", "1000", "300" }));
            juce::Thread::sleep (300);
            EXPECT_TRUE (run.app.waitUntilSteady (after, 5000, { panel }));
            return after;
        };

        const auto savedMode = [&] (const juce::String& wanted)
        {
            juce::ValueTree saved;
            const bool ok = pressCtrlSUntil (run.displayName(), [&]
            {
                saved = findSavedFilter (run.editFile, "lowpass");
                return saved.isValid() && saved.getProperty ("mode", "lowpass").toString() == wanted;
            });

            EXPECT_TRUE (ok) << "the saved mode is " << saved.getProperty ("mode", "lowpass").toString() << ", not " << wanted;
        };

        // Low-pass is the mode already set: its light stays on, High-pass stays off.
        const auto again = clickToggle (lowPass);
        saveScreenshot (again, run.name + " low-pass clicked again");
        EXPECT_LT (meanPixelDifference (again, start, lowPass), 0.5) << "the Low-pass light went out";
        EXPECT_LT (meanPixelDifference (again, start, highPass), 0.5) << "the High-pass toggle changed";

        // High-pass switches the pair: Low-pass goes off, and the edit saves the mode.
        const auto high = clickToggle (highPass);
        saveScreenshot (high, run.name + " high-pass clicked");
        EXPECT_GT (meanPixelDifference (high, start, lowPass), 0.5) << "the Low-pass light stayed on";
        EXPECT_GT (meanPixelDifference (high, start, highPass), 0.5) << "the High-pass light did not come on";
        savedMode ("highpass");

        // High-pass again: nothing changes on the screen or in the edit.
        const auto highAgain = clickToggle (highPass);
        saveScreenshot (highAgain, run.name + " high-pass clicked again");
        EXPECT_LT (meanPixelDifference (highAgain, high, highPass), 0.5) << "the High-pass light went out";
        EXPECT_LT (meanPixelDifference (highAgain, high, lowPass), 0.5) << "the Low-pass toggle changed";
        savedMode ("highpass");

        run.app.close();
        EXPECT_TRUE (logHasNoUnexpectedErrors (run.home));
    });
}
