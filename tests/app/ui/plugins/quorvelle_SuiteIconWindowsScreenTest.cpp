// The real application on an X display of the test's own, opened on an edit whose first
// track holds one of the suite's effects: a click on its tile opens its editor, whose
// buttons show their icons on the screen, the stereo-to-mono converter's L, L+R and R as
// arrows pointing left, both ways and right, and the ducker's side-chain switch as an
// arrow down onto a bar, in both colour schemes.

#include "quorvelle_SuiteEffectScreenSupport.h"
#include "../quorvelle_LookAndFeelTestSupport.h"
#include "../../../effects/quorvelle_IconInkTestHelpers.h"

#include <quorvelle_effects/converters/quorvelle_StereoMonoAudioProcessor.h>
#include <quorvelle_effects/dynamics/quorvelle_DuckerAudioProcessor.h>

using namespace quorvelle_app_test;

namespace
{
    class SuiteIconWindowsScreenTest  : public LookAndFeelTest
    {
    protected:
        /** The editor's top left on the screen: the window's frame is 5 pixels wide, and
            the editor of that height sits on its bottom edge.
        */
        static juce::Point<int> editorOrigin (juce::Rectangle<int> window, int editorHeight)
        {
            return { window.getX() + 5, window.getBottom() - 5 - editorHeight };
        }

        static quorvelle_test::InkMap inkOf (const juce::Image& shot, juce::Rectangle<int> area)
        {
            return inkOverBackground (shot, area);
        }

        juce::Rectangle<int> tileInList;
    };
}

TEST_F (SuiteIconWindowsScreenTest, TheConvertersModeButtonsShowArrowsLeftBothWaysAndRight)
{
    forEachColourScheme (temp.folder, suiteEffectWindowRuns ("stereo to mono window"), [&]
    {
        quorvelle::StereoMonoAudioProcessor converter;
        return writeEditWithSuiteEffect (temp.folder.getChildFile (juce::Uuid().toString()), converter,
                                         quorvelle::StereoMonoAudioProcessor::getEffectInfo(), suiteEffectWindowListWidth(),
                                         tileInList);
    },
    [&] (ColourSchemeRun& run)
    {
        ASSERT_FALSE (tileInList.isEmpty());
        juce::Rectangle<int> area;
        const auto window = openEditorWindowFromTile (run, suiteEffectWindowTileOnScreen (tileInList), "#QStereo Mono",
                                                      { 600, 206 }, area);
        ASSERT_NE (window, 0u);

        // The three buttons of the 600 x 206 editor, 46 pixels square at x 234, 334 and
        // 434, y 98 (the editor's own layout test holds these places); each shows its icon
        // once the editor has painted.
        const auto origin = editorOrigin (area, 206);
        auto buttonArea = [&] (int b) { return juce::Rectangle<int> (234 + 100 * b, 98, 46, 46).reduced (3) + origin; };
        juce::Image shot;

        ASSERT_TRUE (waitFor ([&]
        {
            shot = run.grab();

            for (int b = 0; b < 3; ++b)
                if (inkOf (shot, buttonArea (b)).count < 40)
                    return false;

            return true;
        }, 10000)) << "the buttons were never drawn";

        ASSERT_TRUE (run.app.waitUntilSteady (shot, 5000, { area })) << "the editor";
        saveScreenshot (shot.getClippedImage (area), run.name);

        EXPECT_EQ (inkOf (shot, buttonArea (0)).arrowDirection(), "left") << "\"L\"";
        EXPECT_EQ (inkOf (shot, buttonArea (1)).arrowDirection(), "both") << "\"L+R\"";
        EXPECT_EQ (inkOf (shot, buttonArea (2)).arrowDirection(), "right") << "\"R\"";

        run.x().requestClose (window);
        EXPECT_TRUE (waitForWindowGone (run.x(), window, 10000)) << "the editor did not close";
    });
}

TEST_F (SuiteIconWindowsScreenTest, TheDuckersSidechainSwitchShowsAnArrowDownOntoABar)
{
    forEachColourScheme (temp.folder, suiteEffectWindowRuns ("ducker window"), [&]
    {
        quorvelle::DuckerAudioProcessor ducker;
        return writeEditWithSuiteEffect (temp.folder.getChildFile (juce::Uuid().toString()), ducker,
                                         quorvelle::DuckerAudioProcessor::getEffectInfo(), suiteEffectWindowListWidth(),
                                         tileInList);
    },
    [&] (ColourSchemeRun& run)
    {
        ASSERT_FALSE (tileInList.isEmpty());
        juce::Rectangle<int> area;
        const auto window = openEditorWindowFromTile (run, suiteEffectWindowTileOnScreen (tileInList), "#QDucker",
                                                      { 666, 206 }, area);
        ASSERT_NE (window, 0u);

        // The switch of the 666 x 206 editor: 70 x 46 at (20, 98); inside its margin of 2
        // the icon takes the top 22 pixels and the caption the 20 under them.
        const auto button = juce::Rectangle<int> (22, 100, 66, 22) + editorOrigin (area, 206);
        const auto caption = juce::Rectangle<int> (22, 122, 66, 20) + editorOrigin (area, 206);
        juce::Image shot;
        ASSERT_TRUE (waitFor ([&] { shot = run.grab(); return inkOf (shot, button).count > 40; }, 10000))
            << "the switch was never drawn";
        ASSERT_TRUE (run.app.waitUntilSteady (shot, 5000, { area })) << "the editor";
        saveScreenshot (shot.getClippedImage (area), run.name);

        // A bar across the icon's whole width under a narrower arrow, as high as the
        // icon's area lets it be, with the caption under it.
        const auto arrow = inkOf (shot, button);
        EXPECT_TRUE (arrow.isArrowDownOntoBar()) << arrow.bounds.toString();
        EXPECT_GT (arrow.bounds.getHeight(), button.getHeight() / 2) << arrow.bounds.toString();
        EXPECT_GT (inkOf (shot, caption).bounds.getWidth(), 30) << "\"Sidechain\" under the arrow";

        run.x().requestClose (window);
        EXPECT_TRUE (waitForWindowGone (run.x(), window, 10000)) << "the editor did not close";
    });
}
