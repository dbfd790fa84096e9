// The real application on an X display of the test's own, opened on an edit whose first
// track holds the suite's stereo delay or tape delay with tempo sync on: a click on the
// tile opens the delay's editor, and a click by xdotool on each of the delay-time knob's
// four note icons chooses that note length (the note box shows it) and sets the offset
// back to 1; the saved edit holds the last note clicked; in both colour schemes, with
// screenshots.

#include "quorvelle_SuiteEffectScreenSupport.h"
#include "../../quorvelle_ScreenTestEdits.h"
#include "../quorvelle_LookAndFeelTestSupport.h"

#include <quorvelle_effects/delays/quorvelle_StereoDelayAudioProcessor.h>
#include <quorvelle_effects/delays/quorvelle_StereoDelayAudioProcessorEditor.h>
#include <quorvelle_effects/delays/quorvelle_TapeDelayAudioProcessor.h>
#include <quorvelle_effects/delays/quorvelle_TapeDelayAudioProcessorEditor.h>

using namespace quorvelle_app_test;
using namespace quorvelle_engine;

namespace quorvelle_DelayNoteIconsScreenTest
{
    using SD = quorvelle::StereoDelayAudioProcessor;
    using TD = quorvelle::TapeDelayAudioProcessor;

    void setInUnits (quorvelle::QuorvelleAudioProcessor& p, int index, float v)
    {
        auto* parameter = p.getRangedParameter (index);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (v));
    }

    /** Where a delay's knob stands in its editor: the centres of its note icons (the
        sixteenth, eighth, quarter and half, the note indices 3 to 0) and its note box.
    */
    struct KnobPlaces
    {
        std::array<juce::Point<int>, 4> icons;
        juce::Rectangle<int> noteBox;
    };

    KnobPlaces placesOf (juce::Component& editor, quorvelle::DelayKnobComponent& k)
    {
        KnobPlaces p;
        int i = 0;

        for (auto* b : { &k.sixteenthButton, &k.eighthButton, &k.quarterButton, &k.halfButton })
            p.icons[(size_t) i++] = editor.getLocalArea (b, b->getLocalBounds()).getCentre();

        p.noteBox = editor.getLocalArea (&k.noteBox, k.noteBox.getLocalBounds());
        return p;
    }

    class DelayNoteIconsScreenTest  : public LookAndFeelTest
    {
    protected:
        /** Opens the delay's editor in each scheme, clicks the four icons in turn and saves. */
        template <typename Delay, typename Editor>
        void clickTheIcons (const juce::String& runName, const juce::String& title, juce::Point<int> editorSize,
                            int syncIndex, int noteIndex, int offsetIndex,
                            quorvelle::DelayKnobComponent& (*knobOf) (Editor&))
        {
            juce::Rectangle<int> tileInList;
            Delay start;
            setInUnits (start, syncIndex, 1.0f);
            setInUnits (start, noteIndex, 0.0f);        // 1/2
            setInUnits (start, offsetIndex, 1.5f);
            const auto editFile = writeEditWithSuiteEffect (temp.folder, start, Delay::getEffectInfo(),
                                                            suiteEffectWindowListWidth(), tileInList);
            ASSERT_FALSE (tileInList.isEmpty());

            // The icons and the note box, from an editor of the same effect laid out here
            // (with no host its knob takes 120 bpm in 4/4, as the edit has).
            KnobPlaces places;
            {
                Delay layout;
                setInUnits (layout, syncIndex, 1.0f);
                std::unique_ptr<Editor> e (dynamic_cast<Editor*> (layout.createEditor()));
                ASSERT_NE (e, nullptr);
                ASSERT_EQ (e->getWidth(), editorSize.x);
                places = placesOf (*e, knobOf (*e));
            }

            auto runs = suiteEffectWindowRuns (runName);
            runs.prepareHome = giveSuiteEffectTheRunsScheme (title);

            forEachColourScheme (temp.folder, runs, [&] { return editFile; }, [&] (ColourSchemeRun& run)
            {
                juce::Rectangle<int> area;
                const auto window = openEditorWindowFromTile (run, suiteEffectWindowTileOnScreen (tileInList), title, editorSize, area);
                ASSERT_NE (window, 0u);
                const juce::Point<int> editor (area.getX() + 5, area.getBottom() - 5 - editorSize.y);
                const auto noteBox = places.noteBox + editor;
                const auto aside = [&] { return run.xdo ({ "mousemove", std::to_string (area.getX() + 3), std::to_string (area.getBottom() - 3) }); };

                juce::Image shown;
                ASSERT_TRUE (waitFor ([&]
                {
                    shown = run.grab();
                    return countPixelsUnlike (shown, noteBox, shown.getPixelAt (noteBox.getX(), noteBox.getY()), 30) > 10;
                }, 10000)) << "the note box was never drawn";
                ASSERT_TRUE (run.app.waitUntilSteady (shown, 5000, { area })) << "the editor";
                saveScreenshot (shown, run.name);

                // From the half note, each click shows another length in the note box.
                const char* names[] = { "sixteenth", "eighth", "quarter", "half" };

                for (size_t i = 0; i < 4; ++i)
                {
                    SCOPED_TRACE (names[i]);
                    const auto icon = places.icons[i] + editor;
                    ASSERT_TRUE (clickAt (run.displayName(), icon));
                    ASSERT_TRUE (aside());
                    juce::Image after;
                    EXPECT_TRUE (waitFor ([&] { after = run.grab(); return meanPixelDifference (shown, after, noteBox) > 1.0; }, 5000))
                        << "the " << names[i] << " icon at " << (icon - editor).toString() << " in the editor took no click";
                    EXPECT_TRUE (run.app.waitUntilSteady (after, 5000, { area }));
                    saveScreenshot (after, run.name + " " + names[i] + " clicked");
                    shown = after;
                }

                // The last click, the half note, is what the saved edit holds, at offset 1.
                Delay saved;
                EXPECT_TRUE (closeEditorWindowAndSave (run, window, { 900, 700 }, [&]
                {
                    return loadSavedSuiteEffect (editFile, title.substring (2), saved)
                        && saved.getParameterValueInUnits (offsetIndex) == 1.0f;
                })) << "saved offset " << saved.getParameterValueInUnits (offsetIndex);
                EXPECT_EQ (saved.getParameterValueInUnits (noteIndex), 0.0f);
                EXPECT_TRUE (logHasNoUnexpectedErrors (run.home));
            });
        }
    };

    quorvelle::DelayKnobComponent& stereoLeftKnob (quorvelle::StereoDelayAudioProcessorEditor& e)   { return e.leftDelayKnob; }
    quorvelle::DelayKnobComponent& tapeKnob (quorvelle::TapeDelayAudioProcessorEditor& e)           { return e.delayKnob; }
}

using namespace quorvelle_DelayNoteIconsScreenTest;

TEST_F (DelayNoteIconsScreenTest, EveryNoteIconOfTheStereoDelaysKnobTakesItsClick)
{
    clickTheIcons<SD, quorvelle::StereoDelayAudioProcessorEditor> ("stereo delay note icons", "#QStereo Delay", { 606, 600 },
                                                                    SD::delaySyncIndex, SD::lDelayNoteIndex, SD::lDelayOffsetIndex,
                                                                    stereoLeftKnob);
}

TEST_F (DelayNoteIconsScreenTest, EveryNoteIconOfTheTapeDelaysKnobTakesItsClick)
{
    clickTheIcons<TD, quorvelle::TapeDelayAudioProcessorEditor> ("tape delay note icons", "#QTape Delay", { 600, 600 },
                                                                  TD::delaySyncIndex, TD::delayNoteIndex, TD::delayNoteOffsetIndex,
                                                                  tapeKnob);
}
