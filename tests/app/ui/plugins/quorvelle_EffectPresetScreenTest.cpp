// The real application on an X display of the test's own, in both colour schemes, on an
// edit whose first track holds the suite's chorus: its editor opened from its tile, the
// program selector's "Save as..." asks for a name with the keys in its field, so that a
// name typed and Return save a preset file of that name; Return on an empty field is
// refused with a message and no file, and the name is asked for again.

#include "quorvelle_SuiteEffectScreenSupport.h"
#include "../../quorvelle_ScreenTestEdits.h"
#include "../quorvelle_LookAndFeelTestSupport.h"

#include <quorvelle_effects/modulation/quorvelle_ChorusAudioProcessor.h>

using namespace quorvelle_app_test;

namespace
{
    class EffectPresetScreenTest  : public LookAndFeelTest
    {
    protected:
        juce::File createEdit (int listWidth)
        {
            quorvelle::ChorusAudioProcessor chorus;
            return writeEditWithSuiteEffect (temp.folder, chorus, quorvelle::ChorusAudioProcessor::getEffectInfo(), listWidth, tileInList);
        }

        juce::Rectangle<int> tileInList;
    };

    juce::Array<juce::File> presetFiles (const AppHome& home)
    {
        return home.home.getChildFile (".config/Audio/Presets/Quorvelle/#QChorus")
                   .findChildFiles (juce::File::findFiles, false, "*", juce::File::FollowSymlinks::no);
    }
}

TEST_F (EffectPresetScreenTest, SaveAsTakesTheTypedNameAndRefusesAnEmptyOne)
{
    const auto editFile = createEdit (suiteEffectWindowListWidth());
    ASSERT_FALSE (tileInList.isEmpty());

    forEachColourScheme (temp.folder, suiteEffectWindowRuns ("effect preset save as"), [&] { return editFile; }, [&] (ColourSchemeRun& run)
    {
        juce::Rectangle<int> area;
        const auto editorWindow = openEditorWindowFromTile (run, suiteEffectWindowTileOnScreen (tileInList), "#QChorus", { 400, 200 }, area);
        ASSERT_NE (editorWindow, 0u);
        saveScreenshot (run.grab(), run.name + " editor");

        // The program selector in the middle of the editor's title bar, below the window's
        // own. Its menu ends with "Save", "Save as...", "Delete", a separator and "Show
        // presets folder": with the pointer off the menu, Up keys light "Show presets
        // folder", then each enabled item above it; Return chooses the lit one.
        const juce::Point<int> selector (area.getCentreX(), area.getY() + 42);

        // The question and the message are both titled "New Preset": the one that shows.
        const auto findBox = [&] (unsigned long other)
        {
            unsigned long box = 0;
            waitFor ([&] { for (auto w : run.x().findViewableWindows ("New Preset")) if (w != other) box = w; return box != 0; }, 10000);
            return box;
        };

        const auto saveAs = [&] (int upKeys)
        {
            const auto before = run.x().listViewableWindows();

            if (! clickAt (run.displayName(), selector))
                return 0ul;

            const auto menu = waitForMenuWindow (run.x(), before, 10000);

            if (menu == 0 || ! run.xdo ({ "mousemove", "20", std::to_string (area.getBottom() + 200), "sleep", "0.4" }))
                return 0ul;

            saveScreenshot (run.grab(), run.name + " menu");

            for (int i = 0; i < upKeys; ++i)
                if (! run.xdo ({ "key", "Up", "sleep", "0.1" }))
                    return 0ul;

            if (! run.xdo ({ "key", "Return" }) || ! waitForWindowGone (run.x(), menu, 5000))
                return 0ul;

            return findBox (0);
        };

        const auto question = saveAs (2);   // a factory program: "Delete" is off
        ASSERT_NE (question, 0u) << "no question for the preset's name; " << describeWindows (run.x(), run.app.window);
        saveScreenshot (run.grab(), run.name + " question");
        ASSERT_TRUE (run.xdo ({ "type", "--delay", "60", "Warm" }));
        ASSERT_TRUE (run.xdo ({ "key", "Return" }));

        // Written beside its place and moved there once complete: wait for the move.
        EXPECT_TRUE (waitFor ([&] { const auto f = presetFiles (run.home); return f.size() == 1 && f[0].getFileName() == "Warm.preset"; }, 10000));
        auto files = presetFiles (run.home);
        ASSERT_EQ (files.size(), 1) << files.getFirst().getFullPathName();
        EXPECT_EQ (files[0].getFileName(), "Warm.preset");
        EXPECT_TRUE (files[0].loadFileAsString().contains ("name=\"Warm\""));
        ASSERT_TRUE (waitForWindowGone (run.x(), question, 5000));

        // Return on the empty field: a message says why, and no file is written.
        const auto second = saveAs (3);     // "Warm", a preset of the user's: "Delete" is on
        ASSERT_NE (second, 0u) << "no question for the second preset's name; " << describeWindows (run.x(), run.app.window);
        ASSERT_TRUE (run.xdo ({ "key", "Return" }));
        const auto message = findBox (second);
        EXPECT_NE (message, 0u) << "no message for the empty name; " << describeWindows (run.x(), run.app.window);
        saveScreenshot (run.grab(), run.name + " refused");
        EXPECT_EQ (presetFiles (run.home).size(), 1);

        // The message dismissed, the name is asked for again; Escape cancels it.
        ASSERT_TRUE (run.xdo ({ "key", "Return" }));
        const auto again = findBox (message);
        EXPECT_NE (again, 0u) << "the name was not asked for again";
        ASSERT_TRUE (run.xdo ({ "key", "Escape" }));
        EXPECT_TRUE (waitFor ([&] { return run.x().findViewableWindows ("New Preset").empty(); }, 10000))
            << describeWindows (run.x(), run.app.window);
        EXPECT_EQ (presetFiles (run.home).size(), 1);
    });
}
