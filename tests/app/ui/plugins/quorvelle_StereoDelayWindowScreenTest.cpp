// The real application on an X display of the test's own, opened on an edit whose first
// track holds the suite's stereo delay with tempo sync off: a click on the delay's tile
// opens its own editor in the plug-in window; dragging the left line's delay knob up with
// the mouse lengthens the left delay, which the saved edit holds and a render of the saved
// state plays as a later echo, in both colour schemes. A value typed into the wet level's
// readout is applied by Return, dropped by Escape, refused with a bubble when it is no
// value, undone and redone from the title bar, and saved.

#include "quorvelle_SuiteEffectScreenSupport.h"
#include "../../quorvelle_ScreenTestEdits.h"
#include "../quorvelle_LookAndFeelTestSupport.h"

#include <ui/edit/TrackComponent.h>
#include <ui/edit/TrackComponentHolder.h>
#include <ui/edit/plugins/FilterComponent.h>
#include <ui/mainwindow/MainWindow.h>
#include <ui/mainwindow/MainWindowContent.h>

#include <quorvelle_effects/quorvelle_EffectSuite.h>
#include <quorvelle_effects/delays/quorvelle_StereoDelayAudioProcessor.h>
#include <quorvelle_effects/editor/quorvelle_QuorvelleAudioProcessorEditor.h>
#include <quorvelle_effects/editor/quorvelle_QuorvelleAudioProcessorEditorTitlebar.h>
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/edit/quorvelle_EditViewState.h>
#include <quorvelle_engine/model/tracks/quorvelle_AudioTrack.h>
#include <quorvelle_engine/plugins/quorvelle_AudioFilterList.h>
#include <quorvelle_engine/plugins/quorvelle_FilterManager.h>
#include <quorvelle_engine/plugins/vst/quorvelle_VSTPlugin.h>
#include <quorvelle_engine/selection/quorvelle_SelectionManager.h>
#include <quorvelle_engine/utilities/quorvelle_ModelIds.h>
#include <quorvelle_TestEdits.h>

using namespace quorvelle_app_test;
using namespace quorvelle_engine;

namespace
{
    using SD = quorvelle::StereoDelayAudioProcessor;

    class StereoDelayWindowScreenTest  : public LookAndFeelTest
    {
    protected:
        /** The edit, with the stereo delay (sync off, left line 500 ms) first on track 1;
            sets where its tile is in the track list of that width.
        */
        juce::File createEdit (int listWidth)
        {
            SD delay;
            set (delay, SD::delaySyncIndex, 0.0f);
            return writeEditWithSuiteEffect (temp.folder, delay, SD::getEffectInfo(), listWidth, tileInList);
        }

        static void set (SD& p, int index, float v)
        {
            auto* parameter = p.getRangedParameter (index);
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (v));
        }

        juce::Rectangle<int> tileInList;
    };

}

TEST_F (StereoDelayWindowScreenTest, TheDelaysEditorOpensFromItsTileAndItsKnobLengthensTheDelay)
{
    const auto editFile = createEdit (suiteEffectWindowListWidth());
    ASSERT_FALSE (tileInList.isEmpty());

    {
        SD before;
        ASSERT_TRUE (loadSavedSuiteEffect (editFile, "Stereo Delay", before));
        ASSERT_EQ (before.getParameterValueInUnits (SD::lDelayMsIndex), 500.0f);
        ASSERT_NEAR (renderFirstEchoMs (before), 500.0, 1.0) << "the echo before the knob turns";
    }

    forEachColourScheme (temp.folder, suiteEffectWindowRuns ("stereo delay window"), [&] { return editFile; }, [&] (ColourSchemeRun& run)
    {
        const auto& name = run.name;
        const auto& edit = editFile;
        SD atStart;
        ASSERT_TRUE (loadSavedSuiteEffect (edit, "Stereo Delay", atStart));
        const float startMs = atStart.getParameterValueInUnits (SD::lDelayMsIndex);
        const auto grab = [&] { return run.grab(); };

        // A click on the tile opens the plug-in window with the delay's own editor.
        juce::Rectangle<int> area;
        const auto editorWindow = openEditorWindowFromTile (run, suiteEffectWindowTileOnScreen (tileInList), "#QStereo Delay", { 606, 600 }, area);
        ASSERT_NE (editorWindow, 0u);

        // The editor fills the window's content, 5 pixels in from its sides and bottom.
        const juce::Point<int> editor (area.getX() + 5, area.getBottom() - 5 - 600);

        // The left line's delay knob, the readout under it and the divider beside it.
        const juce::Point<int> knob = editor + juce::Point<int> (66 + 45 + 44, 66 + 41 + 44);
        const juce::Rectangle<int> readout (editor.x + 70, editor.y + 190, 172, 20);
        const juce::Rectangle<int> knobArea (knob.x - 45, knob.y - 45, 90, 90);
        juce::Image before;
        ASSERT_TRUE (waitFor ([&]
        {
            before = grab();
            return countPixelsUnlike (before, knobArea, before.getPixelAt (knobArea.getX(), knobArea.getY()), 30) > 200;
        }, 10000)) << "the knob was never drawn";
        ASSERT_TRUE (run.app.waitUntilSteady (before, 5000, { area })) << "the editor";
        saveScreenshot (before, name);
        // The divider between the two lines, at 254 in the editor, a pixel either way: the
        // column that stands out most from the columns two pixels beside it.
        int divider = -1, contrast = -1;

        for (int dx = 248; dx <= 260; ++dx)
        {
            const auto at = [&] (int ex) { return before.getPixelAt (editor.x + ex, editor.y + 350); };
            const auto difference = [] (juce::Colour a, juce::Colour b)
            {
                return std::abs (a.getRed() - b.getRed()) + std::abs (a.getGreen() - b.getGreen()) + std::abs (a.getBlue() - b.getBlue());
            };

            if (const int c = juce::jmin (difference (at (dx), at (dx - 2)), difference (at (dx), at (dx + 2))); c > contrast)
            {
                contrast = c;
                divider = dx;
            }
        }

        EXPECT_NEAR (divider, 254, 1) << "the editor stands where its window puts it";

        // Dragged 60 px up with the mouse.
        std::vector<juce::Point<int>> path { knob };

        for (int step = 1; step <= 6; ++step)
            path.push_back (knob - juce::Point<int> (0, 10 * step));

        ASSERT_TRUE (dragThrough (run.displayName(), path));
        ASSERT_TRUE (run.xdo ({ "mousemove", std::to_string (area.getX() + 3), std::to_string (area.getBottom() - 3) }));

        // The knob's arc and its readout changed.
        juce::Image after;
        EXPECT_TRUE (waitFor ([&] { after = grab(); return meanPixelDifference (before, after, readout) > 1.0; }, 10000))
            << "the readout did not change";
        ASSERT_TRUE (run.app.waitUntilSteady (after, 5000, { area })) << "the editor after the drag";
        saveScreenshot (after, name + " knob turned");
        EXPECT_GT (meanPixelDifference (before, after, knobArea), 1.0);

        // Closed, and the edit saved from the main window: the file holds the longer delay
        // (the second run starts from the first one's), and its state renders the echo later.
        SD saved;
        const auto unsaved = edit.getLastModificationTime();
        ASSERT_TRUE (closeEditorWindowAndSave (run, editorWindow, { 900, 700 }, [&]
        {
            return loadSavedSuiteEffect (edit, "Stereo Delay", saved) && saved.getParameterValueInUnits (SD::lDelayMsIndex) > startMs + 200.0f;
        })) << "saved left delay " << saved.getParameterValueInUnits (SD::lDelayMsIndex) << " after " << startMs
            << (edit.getLastModificationTime() != unsaved ? " (the edit was saved)" : " (the edit was never saved)");
        saveScreenshot (grab(), name + " saved");

        const float ms = saved.getParameterValueInUnits (SD::lDelayMsIndex);
        EXPECT_EQ (saved.getParameterValueInUnits (SD::rDelayMsIndex), 500.0f) << "the right line is untouched";
        EXPECT_NEAR (renderFirstEchoMs (saved), ms, 1.0) << "the echo follows the knob";
        EXPECT_TRUE (logHasNoUnexpectedErrors (run.home));
    });
}

TEST_F (StereoDelayWindowScreenTest, AValueTypedIntoAReadoutIsAppliedByReturnDroppedByEscapeAndUndoneFromTheTitleBar)
{
    const auto editFile = createEdit (suiteEffectWindowListWidth());
    ASSERT_FALSE (tileInList.isEmpty());

    // Where the wet level's readout and the title bar's undo and redo buttons stand in
    // the delay's editor, from an editor of the same effect laid out here.
    juce::Rectangle<int> wetReadout, undoButton, redoButton;
    {
        SD layout;
        std::unique_ptr<quorvelle::QuorvelleAudioProcessorEditor> e (dynamic_cast<quorvelle::QuorvelleAudioProcessorEditor*> (layout.createEditor()));
        ASSERT_NE (e, nullptr);
        ASSERT_EQ (e->getBounds(), juce::Rectangle<int> (0, 0, 606, 600));
        const auto wet = e->getSectionComponents (SD::wetIndex);
        ASSERT_EQ (wet.size(), 1);
        auto* r = e->getReadoutFor (wet[0]);
        ASSERT_NE (r, nullptr);
        wetReadout = e->getLocalArea (r, r->getLocalBounds());
        undoButton = e->getLocalArea (&e->titlebar->undoButton, e->titlebar->undoButton.getLocalBounds());
        redoButton = e->getLocalArea (&e->titlebar->redoButton, e->titlebar->redoButton.getLocalBounds());
        ASSERT_GE (wetReadout.getWidth(), 40);
    }

    // The edit is saved at the end of each run, so the second run types another value:
    // 42.3 (snapped to 42.5) in the Default scheme, 61.2 (61.0) in the Light one.
    struct Typed { const char* text; float wet; };
    const auto typedIn = [] (const ColourSchemeRun& run) { return run.lightScheme ? Typed { "61.2", 61.0f } : Typed { "42.3", 42.5f }; };

    auto runs = suiteEffectWindowRuns ("delay readout");
    runs.prepareHome = giveSuiteEffectTheRunsScheme ("#QStereo Delay");

    forEachColourScheme (temp.folder, runs, [&] { return editFile; }, [&] (ColourSchemeRun& schemeRun)
    {
        const auto typed = typedIn (schemeRun);
        const auto& name = schemeRun.name;
        const auto& edit = editFile;
        const juce::Point<int> size = runs.size;
        const auto grab = [&] { return schemeRun.grab(); };

        juce::Rectangle<int> area;
        const auto editorWindow = openEditorWindowFromTile (schemeRun, suiteEffectWindowTileOnScreen (tileInList), "#QStereo Delay", { 606, 600 }, area);
        ASSERT_NE (editorWindow, 0u);
        const juce::Point<int> editor (area.getX() + 5, area.getBottom() - 5 - 600);
        const auto readout = wetReadout + editor;
        const auto readoutCentre = [&] { return std::vector<std::string> { "mousemove", std::to_string (readout.getCentreX()), std::to_string (readout.getCentreY()) }; };
        const auto run_ = [&] (std::vector<std::string> args) { return schemeRun.xdo (args); };

        // A screenshot once the readout has looked the same for 1.2 s: longer than a blink
        // of the caret, so an editor still open over it is not taken for the readout.
        const auto steady = [&]
        {
            juce::Image last = grab(), now;
            auto sameSince = juce::Time::getMillisecondCounter();
            waitFor ([&]
            {
                now = grab();

                if (meanPixelDifference (last, now, readout.expanded (0, 40)) != 0.0)
                    sameSince = juce::Time::getMillisecondCounter();

                last = now;
                return juce::Time::getMillisecondCounter() - sameSince >= 1200;
            }, 8000);
            return now;
        };

        juce::Image initial;
        ASSERT_TRUE (waitFor ([&] { initial = grab(); return countPixelsUnlike (initial, readout, initial.getPixelAt (readout.getX(), readout.getY()), 30) > 10; }, 10000))
            << "the readout was never drawn";
        initial = steady();
        saveScreenshot (initial, name);
        // The window takes the keys from the editor's own focus request at the double click.

        // A double click opens the text editor over the readout, the value selected. The
        // double click is made again when a slow display split it into two clicks.
        const auto openEditor = [&] (const juce::Image& showing)
        {
            auto args = readoutCentre();

            for (auto& s : { "click", "--repeat", "2", "--delay", "120", "1" })
                args.push_back (s);

            for (int attempt = 0; attempt < 3; ++attempt)
                if (run_ (args) && waitFor ([&] { return meanPixelDifference (showing, grab(), readout) > 1.0; }, 4000))
                    return true;

            return false;
        };

        ASSERT_TRUE (openEditor (initial)) << "no editor opened on the readout";
        saveScreenshot (steady(), name + " editing");

        // Typed and applied with Return: the readout shows the new value.
        ASSERT_TRUE (run_ ({ "type", "--delay", "60", typed.text }));
        ASSERT_TRUE (run_ ({ "key", "Return" }));
        EXPECT_TRUE (waitFor ([&] { return meanPixelDifference (initial, grab(), readout) > 1.0; }, 10000));
        const auto applied = steady();
        saveScreenshot (applied, name + " applied");
        EXPECT_GT (meanPixelDifference (initial, applied, readout), 1.0);

        // Escape drops what was typed.
        ASSERT_TRUE (openEditor (applied));
        ASSERT_TRUE (run_ ({ "type", "--delay", "60", "77" }));
        ASSERT_TRUE (run_ ({ "key", "Escape" }));
        EXPECT_TRUE (waitFor ([&] { return meanPixelDifference (applied, grab(), readout) < 0.5; }, 10000)) << "Escape changed the value";

        // A text that is no value changes nothing, and a bubble by the readout says why.
        ASSERT_TRUE (openEditor (applied));
        ASSERT_TRUE (run_ ({ "type", "--delay", "60", "abc" }));
        ASSERT_TRUE (run_ ({ "key", "Return" }));
        const auto aroundReadout = readout.expanded (60, 60).getIntersection ({ 0, 0, size.x, size.y });
        juce::Image refused;
        EXPECT_TRUE (waitFor ([&]
        {
            refused = grab();
            // The bubble's arrow may reach over the readout's edge.
            return meanPixelDifference (applied, refused, readout.reduced (2, 3)) < 0.5
                && meanPixelDifference (applied, refused, aroundReadout) > 1.0;
        }, 10000)) << "no bubble by the readout, or the value changed";
        saveScreenshot (refused, name + " not a value");

        // The title bar's undo takes the typed value back. The button comes on once the
        // effect's undo history has changed, so a click that came too early is made again.
        const auto clickUntil = [&] (juce::Rectangle<int> button, const juce::Image& expected)
        {
            int polls = 0;
            return waitFor ([&]
            {
                if (polls++ % 40 == 0)
                    run_ ({ "mousemove", std::to_string (editor.x + button.getCentreX()), std::to_string (editor.y + button.getCentreY()), "click", "1" });

                return meanPixelDifference (expected, grab(), readout) < 0.5;
            }, 10000);
        };

        EXPECT_TRUE (clickUntil (undoButton, initial)) << "undo did not restore the value";
        saveScreenshot (grab(), name + " undone");

        // Redo brings the typed value back once the host has seen the undo; undone again
        // for the next step.
        EXPECT_TRUE (clickUntil (redoButton, applied)) << "redo did not bring the typed value back";
        saveScreenshot (grab(), name + " redone");
        EXPECT_TRUE (clickUntil (undoButton, initial)) << "the second undo did not restore the value";

        // Typed once more, to be saved.
        ASSERT_TRUE (openEditor (initial));
        ASSERT_TRUE (run_ ({ "type", "--delay", "60", typed.text }));
        ASSERT_TRUE (run_ ({ "key", "Return" }));
        EXPECT_TRUE (waitFor ([&] { return meanPixelDifference (applied, grab(), readout) < 0.5; }, 10000)) << "the value was not typed again";

        // Saved from the main window, the edit holds the typed value, snapped to its step.
        SD saved;
        EXPECT_TRUE (closeEditorWindowAndSave (schemeRun, editorWindow, { 900, 700 }, [&]
        {
            return loadSavedSuiteEffect (edit, "Stereo Delay", saved) && saved.getParameterValueInUnits (SD::wetIndex) == typed.wet;
        })) << "saved wet level " << saved.getParameterValueInUnits (SD::wetIndex);

        EXPECT_TRUE (logHasNoUnexpectedErrors (schemeRun.home));
    });
}

namespace
{
    /** Where a slider of the delay's editor stands, and where its values fall, in the editor. */
    struct SliderPlace
    {
        juce::Rectangle<int> bounds;
        std::function<int (double)> xOf;
        int trackY = 0;
    };

    SliderPlace placeOf (juce::Component& editor, juce::Slider& s)
    {
        SliderPlace p;
        p.bounds = editor.getLocalArea (&s, s.getLocalBounds());
        const int left = p.bounds.getX();
        p.xOf = [&s, left] (double v) { return left + (int) std::round (s.getPositionOfValue (v)); };
        // The track's two rows are at the middle of the slider's height and the one above.
        p.trackY = p.bounds.getY() + s.getHeight() / 2;
        return p;
    }

    bool isOrange (juce::Colour c)    { return c.getRed() > 200 && c.getGreen() > 120 && c.getGreen() < 185 && c.getBlue() < 70; }
    bool isAccent (juce::Colour c)    { return c.getBlue() > c.getRed() + 60 && c.getBlue() > 180; }
}

TEST_F (StereoDelayWindowScreenTest, ThePanAndCutSlidersShowTheirThumbsAndValueLinesAndThePanThumbDrags)
{
    const auto editFile = createEdit (suiteEffectWindowListWidth());
    ASSERT_FALSE (tileInList.isEmpty());

    // The left pan slider and the left cut slider, from an editor of the same effect laid out here.
    SD layout;
    std::unique_ptr<quorvelle::QuorvelleAudioProcessorEditor> e (dynamic_cast<quorvelle::QuorvelleAudioProcessorEditor*> (layout.createEditor()));
    ASSERT_NE (e, nullptr);
    const auto pans = e->getSectionComponents (SD::lPanIndex);
    ASSERT_EQ (pans.size(), 1);
    auto* panSlider = dynamic_cast<juce::Slider*> (pans[0]);
    ASSERT_NE (panSlider, nullptr);
    const auto pan = placeOf (*e, *panSlider);

    juce::Slider* cutSlider = nullptr;
    std::function<void (juce::Component&)> findCut = [&] (juce::Component& c)
    {
        for (auto* child : c.getChildren())
        {
            if (auto* s = dynamic_cast<juce::Slider*> (child); s != nullptr && s->getSliderStyle() == juce::Slider::TwoValueHorizontal
                                                                 && (cutSlider == nullptr || e->getLocalPoint (s, juce::Point<int>()).x < e->getLocalPoint (cutSlider, juce::Point<int>()).x))
                cutSlider = s;

            findCut (*child);
        }
    };
    findCut (*e);
    ASSERT_NE (cutSlider, nullptr);
    const auto cut = placeOf (*e, *cutSlider);

    // Each run drags the left pan from where the last one left it.
    auto runs = suiteEffectWindowRuns ("delay sliders");
    runs.prepareHome = giveSuiteEffectTheRunsScheme ("#QStereo Delay");

    forEachColourScheme (temp.folder, runs, [&] { return editFile; }, [&] (ColourSchemeRun& run)
    {
        const float target = run.lightScheme ? -0.5f : 0.5f;
        const auto& name = run.name;
        const auto& edit = editFile;

        SD atStart;
        ASSERT_TRUE (loadSavedSuiteEffect (edit, "Stereo Delay", atStart));
        const float startPan = atStart.getParameterValueInUnits (SD::lPanIndex);
        const float lowCut = atStart.getRangedParameter (SD::lLowCutIndex)->getValue();
        const float highCut = atStart.getRangedParameter (SD::lHighCutIndex)->getValue();
        const auto grab = [&] { return run.grab(); };

        juce::Rectangle<int> area;
        const auto editorWindow = openEditorWindowFromTile (run, suiteEffectWindowTileOnScreen (tileInList), "#QStereo Delay", { 606, 600 }, area);
        ASSERT_NE (editorWindow, 0u);
        const juce::Point<int> editor (area.getX() + 5, area.getBottom() - 5 - 600);

        // The pan's thumb, and its value line from the middle of the track to the thumb.
        const auto at = [&] (const juce::Image& image, int ex, int ey) { return image.getPixelAt (editor.x + ex, editor.y + ey); };
        const int centreX = pan.xOf (0.0), startX = pan.xOf (startPan), targetX = pan.xOf (target);
        ASSERT_GT (std::abs (startX - centreX), 30);
        ASSERT_GT (std::abs (targetX - centreX), 30);

        juce::Image before;
        ASSERT_TRUE (waitFor ([&] { before = grab(); return isOrange (at (before, startX, pan.trackY)); }, 10000))
            << "no thumb at " << startX << ": " << at (before, startX, pan.trackY).toString();
        ASSERT_TRUE (run.app.waitUntilSteady (before, 5000, { area })) << "the editor";
        saveScreenshot (before, name);

        EXPECT_TRUE (isAccent (at (before, (startX + centreX) / 2, pan.trackY - 1))) << at (before, (startX + centreX) / 2, pan.trackY - 1).toString();
        EXPECT_FALSE (isAccent (at (before, (targetX + centreX) / 2, pan.trackY - 1))) << "no value line on the other side";

        // The cut slider's two thumbs, with the value line between them.
        const int lowX = cut.xOf (lowCut), highX = cut.xOf (highCut);
        EXPECT_TRUE (isOrange (at (before, lowX, cut.trackY))) << at (before, lowX, cut.trackY).toString();
        EXPECT_TRUE (isOrange (at (before, highX, cut.trackY))) << at (before, highX, cut.trackY).toString();

        if (highX - lowX > 40)
        {
            EXPECT_TRUE (isAccent (at (before, (lowX + highX) / 2, cut.trackY - 1))) << at (before, (lowX + highX) / 2, cut.trackY - 1).toString();
        }

        // The pan's thumb dragged to the target in eight steps.
        std::vector<juce::Point<int>> path { { editor.x + startX, editor.y + pan.trackY } };

        for (int step = 1; step <= 8; ++step)
            path.push_back ({ editor.x + startX + (targetX - startX) * step / 8, editor.y + pan.trackY });

        ASSERT_TRUE (dragThrough (run.displayName(), path));
        ASSERT_TRUE (run.xdo ({ "mousemove", std::to_string (area.getX() + 3), std::to_string (area.getBottom() - 3) }));

        juce::Image after;
        EXPECT_TRUE (waitFor ([&] { after = grab(); return isOrange (at (after, targetX, pan.trackY)); }, 10000))
            << "the thumb did not follow the drag: " << at (after, targetX, pan.trackY).toString();
        ASSERT_TRUE (run.app.waitUntilSteady (after, 5000, { area })) << "the editor after the drag";
        saveScreenshot (after, name + " pan dragged");
        EXPECT_TRUE (isAccent (at (after, (targetX + centreX) / 2, pan.trackY - 1))) << at (after, (targetX + centreX) / 2, pan.trackY - 1).toString();
        EXPECT_FALSE (isAccent (at (after, (startX + centreX) / 2, pan.trackY - 1))) << "the old value line is gone";

        SD saved;
        EXPECT_TRUE (closeEditorWindowAndSave (run, editorWindow, { 900, 700 }, [&]
        {
            return loadSavedSuiteEffect (edit, "Stereo Delay", saved) && std::abs (saved.getParameterValueInUnits (SD::lPanIndex) - target) < 0.1f;
        })) << "saved left pan " << saved.getParameterValueInUnits (SD::lPanIndex);

        EXPECT_TRUE (logHasNoUnexpectedErrors (run.home));
    });
}
