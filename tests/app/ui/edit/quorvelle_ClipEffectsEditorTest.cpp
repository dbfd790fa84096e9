// The clip-effects editor over a real audio clip strip: rows per effect and their layout,
// the mapping of the strip's time onto effect time, the rows' add, move and remove menus,
// the fade editor's handles, shapes and curves, and the render of an edited fade.

#include "quorvelle_ClipEffectsTestSupport.h"

#include <ui/edit/StripWindow.h>
#include <ui/edit/trackitems/WarningComponent.h>
#include "../../../support/quorvelle_CurveEditorGestures.h"

#include <quorvelle_engine/model/clips/quorvelle_WaveAudioClip.h>
#include <quorvelle_engine/model/clips/quorvelle_ClipEffectTypes.h>
#include <quorvelle_engine/model/automation/quorvelle_TempoSequence.h>
#include <quorvelle_engine/model/automation/quorvelle_AutomatableParameter.h>
#include <quorvelle_engine/plugins/internal/quorvelle_VolumeAndPanFilter.h>
#include <quorvelle_engine/utilities/quorvelle_ModelIds.h>

using namespace quorvelle_app_test;
using namespace quorvelle_engine;
using quorvelle_test::pumpUntil;

namespace
{
    juce::ValueTree effectState (const char* type)
    {
        juce::ValueTree v (ModelIds::EFFECT);
        v.setProperty (ModelIds::type, type, nullptr);
        return v;
    }
}

class ClipEffectsEditorTest  : public ClipEffectsTest
{
protected:
    /** A wave clip of a 0.5-peak sine of the length, with the effects shown. */
    WaveAudioClip& addClipWithEffects (double start, double length, std::initializer_list<const char*> types,
                                       double sourceSeconds = 4.0)
    {
        const auto f = writeSine (temp.folder.getChildFile ("fx" + juce::String (++numFiles) + ".wav"), { 0.5f }, sourceSeconds);
        return addWaveClipWithEffects (f, start, length, types);
    }

    juce::ValueTree effectsOf (Clip& c)    { return c.state.getChildWithName (ModelIds::EFFECTS); }

    juce::StringArray typesOf (Clip& c)
    {
        juce::StringArray s;

        for (const auto& e : effectsOf (c))
            s.add (e.getProperty (ModelIds::type).toString());

        return s;
    }

    /** Waits until the clip's chain has settled and the clip plays its new render, then
        reads channel 0 of it (empty when no render came).
    */
    std::vector<float> renderedSamples (WaveAudioClip& clip)
    {
        const bool rendered = pumpUntil ([&]
        {
            // The render of the chain as it is now, not an earlier one.
            const auto f = clip.getAudioFile();
            const auto wanted = AudioClipBase::getRenderFileForClip (clip.edit.getTempDirectory (false), clip.getHash());
            return ! clip.getClipEffects()->isSettling() && clip.getRenderJob() == nullptr
                     && f.file == wanted.file && f.file.existsAsFile();
        }, 60000);

        return rendered ? readWaveChannel0 (clip.getAudioFile().file) : std::vector<float>();
    }

    void TearDown() override
    {
        window.reset();
        ClipEffectsTest::TearDown();
    }

    /** The edit window a row's buttons are put in, as the row puts them in its own. */
    StripWindow& editWindow()
    {
        if (window == nullptr)
            window = std::make_unique<StripWindow> (*edit, edit->getViewState(), edit->getTransportControl(), nullptr);

        return *window;
    }

    /** Buttons of the row, in the edit window. */
    std::unique_ptr<ClipEffectEditor::EditorButtons> buttonsInWindow (ClipEffectEditor& row)
    {
        auto buttons = std::make_unique<ClipEffectEditor::EditorButtons> (row);
        editWindow().addChildComponent (*buttons);
        return buttons;
    }

    int numFiles = 0;
    std::unique_ptr<StripWindow> window;
};

TEST_F (ClipEffectsEditorTest, TheStripShowsOneRowPerEffectStackedInChainOrderBelowItsHeader)
{
    auto& clip = addClipWithEffects (1.0, 3.0, { "normalise", "fadeInOut", "reverse" });
    auto* strip = stripWithEffectRows (clip);
    ASSERT_NE (strip, nullptr);
    auto* fx = strip->clipEffectsEditor.get();
    ASSERT_NE (fx, nullptr);
    ASSERT_EQ (fx->editors.size(), 3);

    // The editor covers the strip below its 16-pixel header; the waveform and the
    // strip's own fade handles give way to it.
    EXPECT_EQ (fx->getBounds(), juce::Rectangle<int> (0, 16, strip->getWidth(), strip->getHeight() - 16));
    EXPECT_NE (dynamic_cast<FadeInOutEditor*> (fx->editors[1]), nullptr);
    EXPECT_EQ (dynamic_cast<FadeInOutEditor*> (fx->editors[0]), nullptr);

    // Three rows in 100 pixels: 33 each at 0, 33 and 66; the last pixel row stays empty.
    fx->setBounds (0, 16, strip->getWidth(), 100);

    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ (fx->editors[i]->getY(), 33 * i) << i;
        EXPECT_EQ (fx->editors[i]->getHeight(), 33) << i;
        EXPECT_EQ (&fx->editors[i]->effect, clip.getClipEffects()->getEffects()[i]) << i;
    }

    // Hiding the effects takes the editor away.
    clip.effectsVisible = false;
    strip->changeToSelectable();
    EXPECT_EQ (strip->clipEffectsEditor, nullptr);
}

TEST_F (ClipEffectsEditorTest, TheStripsTimeMapsOntoEffectTimeAndStopsAtTheEndOfTheSource)
{
    // A 4 s source played from 1 s into it: the effect-covered audio ends 3 s into the clip.
    auto& clip = addClipWithEffects (0.0, 6.0, { "normalise" });
    clip.state.setProperty (ModelIds::offset, 1.0, nullptr);
    auto* strip = stripWithEffectRows (clip);
    ASSERT_NE (strip, nullptr);
    auto& fx = *strip->clipEffectsEditor;

    struct Case { double s, e, wantStart, wantEnd, clipStart, clipEnd; };
    const Case cases[] =
    {
        { 0.0, 2.0,  1.0, 3.0,  0.0, 2.0 },    // inside: shifted by the offset
        { 0.0, 5.0,  1.0, 4.0,  0.0, 3.0 },    // past the source's end: cut there
        { -1.0, 1.0, 0.0, 2.0, -1.0, 1.0 },    // before the clip: runs back into the source
        { 3.5, 5.0,  4.5, 4.5,  3.5, 3.5 }     // wholly after it: empty
    };

    for (auto& c : cases)
    {
        juce::Range<double> r (c.s, c.e);
        fx.setDisplayTime (r);
        EXPECT_NEAR (r.getStart(), c.wantStart, 1.0e-9) << c.s << " " << c.e;
        EXPECT_NEAR (r.getEnd(), c.wantEnd, 1.0e-9) << c.s << " " << c.e;
        EXPECT_NEAR (fx.clipRange.getStart(), c.clipStart, 1.0e-9) << c.s << " " << c.e;
        EXPECT_NEAR (fx.clipRange.getEnd(), c.clipEnd, 1.0e-9) << c.s << " " << c.e;
    }

    // An empty covered range hides the rows; a NaN bound changes nothing.
    EXPECT_FALSE (fx.editors[0]->isVisible());
    juce::Range<double> r (0.0, 2.0);
    fx.setDisplayTime (r);
    EXPECT_TRUE (fx.editors[0]->isVisible());
    juce::Range<double> nan (std::numeric_limits<double>::quiet_NaN(), 1.0);
    fx.setDisplayTime (nan);
    EXPECT_NEAR (fx.displayRange.getEnd(), 3.0, 1.0e-9);
}

TEST_F (ClipEffectsEditorTest, TheStripAfterTheCoveredAudioIsShadedAndTheRowsStopThere)
{
    // The view shows 10 s over the lane; the 6 s clip's source runs out after 4 s.
    auto& clip = addClipWithEffects (0.0, 6.0, { "normalise" });
    auto* strip = stripWithEffectRows (clip);
    ASSERT_NE (strip, nullptr);
    auto& fx = *strip->clipEffectsEditor;
    const double pixelsPerSecond = strip->getWidth() / (strip->rightEdgeTime - strip->leftEdgeTime);
    const int endX = juce::roundToInt (4.0 * pixelsPerSecond);

    EXPECT_EQ (fx.editors[0]->getX(), 0);
    EXPECT_NEAR (fx.editors[0]->getRight(), endX, 1);

    juce::Image image (juce::Image::ARGB, fx.getWidth(), fx.getHeight(), true);
    {
        juce::Graphics g (image);
        fx.paint (g);
    }

    // Left of the end nothing is painted by the editor itself; right of it the shade.
    EXPECT_EQ (image.getPixelAt (endX / 2, fx.getHeight() / 2).getAlpha(), 0);
    EXPECT_EQ (image.getPixelAt (endX + 5, fx.getHeight() / 2).getAlpha(), 0x3f);
}

TEST_F (ClipEffectsEditorTest, TheMoveMenuPutsTheEffectBeforeOrAfterTheChosenOne)
{
    struct Case { int result; const char* order; };
    const Case cases[] =
    {
        { 10000, "reverse normalise invert" },    // before the first: first
        { 20002, "normalise invert reverse" },    // after the third: last
        { 10002, "normalise reverse invert" },    // before the third: already there
        { 20001, "normalise reverse invert" },    // after itself: stays
        { 0,     "normalise reverse invert" }     // dismissed
    };

    auto& clip = addClipWithEffects (0.0, 3.0, { "normalise", "reverse", "invert" });
    auto* strip = stripWithEffectRows (clip);
    ASSERT_NE (strip, nullptr);

    for (auto& c : cases)
    {
        auto& fx = *strip->clipEffectsEditor;
        pumpUntil ([&] { return fx.editors.size() == 3 && fx.editors[2] != nullptr; });
        ClipEffectEditor* row = nullptr;

        for (auto* e : fx.editors)
            if (e != nullptr && e->state.getProperty (ModelIds::type) == "reverse")
                row = e;

        ASSERT_NE (row, nullptr);
        auto buttons = buttonsInWindow (*row);
        responder.menuAnswers.push_back (c.result);
        buttons->showMoveMenu();
        EXPECT_EQ (typesOf (clip).joinIntoString (" "), c.order) << c.result;

        // Both submenus list every effect by place and name.
        ASSERT_FALSE (responder.menusShown.empty());
        EXPECT_TRUE (responder.menusShown.back().contains ("2. Reverse"));

        if (typesOf (clip).joinIntoString (" ") != "normalise reverse invert")
        {
            edit->getUndoManager().undo();
            EXPECT_EQ (typesOf (clip).joinIntoString (" "), "normalise reverse invert") << c.result;
        }

        newTransaction();
    }
}

TEST_F (ClipEffectsEditorTest, TheAddMenuInsertsAfterTheRowAndRemovingTheLastEffectTakesTheChainAway)
{
    auto& clip = addClipWithEffects (0.0, 3.0, { "normalise" });
    auto* strip = stripWithEffectRows (clip);
    ASSERT_NE (strip, nullptr);

    {
        auto buttons = buttonsInWindow (*strip->clipEffectsEditor->editors[0]);
        responder.menuAnswers.push_back ((int) ClipEffectKind::fadeInOut);
        buttons->showAddMenu();
    }

    EXPECT_EQ (typesOf (clip).joinIntoString (" "), "normalise fadeInOut");
    ASSERT_TRUE (pumpUntil ([&] { return strip->clipEffectsEditor->editors.size() == 2; }));
    EXPECT_NE (dynamic_cast<FadeInOutEditor*> (strip->clipEffectsEditor->editors[1]), nullptr);
    newTransaction();

    // Remove both; the second removal takes the EFFECTS tree and effectsVisible with it,
    // and the strip's editor goes at once.
    for (int i = 0; i < 2; ++i)
    {
        auto* row = strip->clipEffectsEditor->editors.getFirst();
        ASSERT_NE (row, nullptr);
        auto buttons = buttonsInWindow (*row);
        responder.menuAnswers.push_back (1);
        buttons->removeEffect();
        buttons.reset();
        newTransaction();

        if (i == 0)
        {
            ASSERT_TRUE (pumpUntil ([&] { return strip->clipEffectsEditor->editors.size() == 1; }));
        }
    }

    EXPECT_FALSE (effectsOf (clip).isValid());
    EXPECT_FALSE (clip.state.hasProperty (ModelIds::effectsVisible));
    EXPECT_EQ (strip->clipEffectsEditor, nullptr);

    // One undo brings the last effect, the chain and the flag back.
    edit->getUndoManager().undo();
    EXPECT_EQ (typesOf (clip).joinIntoString (" "), "fadeInOut");
    EXPECT_TRUE (clip.effectsVisible.get());
}

TEST_F (ClipEffectsEditorTest, TheMenusBelongToTheEditWindowAndOutliveTheButtons)
{
    auto& clip = addClipWithEffects (0.0, 3.0, { "normalise", "reverse" });
    auto* strip = stripWithEffectRows (clip);
    ASSERT_NE (strip, nullptr);
    auto* row = strip->clipEffectsEditor->editors[1];
    ASSERT_NE (row, nullptr);

    // Outside an edit window the buttons show no menu at all.
    {
        ClipEffectEditor::EditorButtons loose (*row);
        loose.showMoveMenu();
        loose.removeEffect();
        loose.showAddMenu();
        EXPECT_TRUE (responder.menusShown.empty());
        EXPECT_TRUE (responder.asyncMenus.empty());
    }

    // A menu shown without an answer waits; the buttons go as the mouse leaves them for
    // it, and the choice still moves the effect they were for, as one undo step.
    auto buttons = buttonsInWindow (*row);
    buttons->showMoveMenu();
    ASSERT_EQ (responder.asyncMenus.size(), 1u);
    buttons.reset();
    responder.asyncMenus[0].callback (10000);
    EXPECT_EQ (typesOf (clip).joinIntoString (" "), "reverse normalise");
    edit->getUndoManager().undo();
    EXPECT_EQ (typesOf (clip).joinIntoString (" "), "normalise reverse");
    newTransaction();

    // A dismissed menu does nothing.
    ASSERT_TRUE (pumpUntil ([&] { return strip->clipEffectsEditor->editors.size() == 2 && strip->clipEffectsEditor->editors[1] != nullptr; }));
    row = strip->clipEffectsEditor->editors[1];
    buttonsInWindow (*row)->removeEffect();
    ASSERT_EQ (responder.asyncMenus.size(), 2u);
    responder.asyncMenus[1].callback (0);
    EXPECT_EQ (typesOf (clip).joinIntoString (" "), "normalise reverse");

    // A result that comes once the edit window has gone is dropped.
    buttonsInWindow (*row)->removeEffect();
    ASSERT_EQ (responder.asyncMenus.size(), 3u);
    window.reset();
    responder.asyncMenus[2].callback (1);
    EXPECT_EQ (typesOf (clip).joinIntoString (" "), "normalise reverse");
}

TEST_F (ClipEffectsEditorTest, FadeHandlesDragTheFadeLengthsWithinTheSourceInOneUndoStep)
{
    auto& clip = addClipWithEffects (0.0, 4.0, { "fadeInOut" });
    auto* strip = stripWithEffectRows (clip);
    ASSERT_NE (strip, nullptr);
    auto* row = dynamic_cast<FadeInOutEditor*> (strip->clipEffectsEditor->editors[0]);
    ASSERT_NE (row, nullptr);
    auto& fade = row->fadeEffect;
    const double spp = row->secondsPerPixel;
    ASSERT_GT (spp, 0.0);
    EXPECT_NEAR (spp, (strip->rightEdgeTime - strip->leftEdgeTime) / strip->getWidth(), 1.0e-6);

    struct Case { bool fadeIn; float dx; double startIn, startOut, wantIn, wantOut; };
    const Case cases[] =
    {
        { true,   50.0f, 0.0, 0.0, 50 * spp, 0.0 },     // fade-in grows by the pixels' time
        { true, -400.0f, 1.0, 0.0, 0.0,      0.0 },     // dragged past the start: 0
        { false, -50.0f, 0.0, 0.5, 0.0,      0.5 + 50 * spp },   // the fade-out grows leftwards
        { true, 2000.0f, 0.0, 1.0, 4.0 * 4.0 / 5.0, 1.0 * 4.0 / 5.0 }   // both scaled to fit the 4 s source
    };

    for (auto& c : cases)
    {
        fade.state.setProperty (ModelIds::fadeIn, c.startIn, nullptr);
        fade.state.setProperty (ModelIds::fadeOut, c.startOut, nullptr);
        newTransaction();
        auto& handle = c.fadeIn ? row->fadeInDragger : row->fadeOutDragger;
        ASSERT_TRUE (handle.isVisible());

        // The handles follow the lengths (the values report their changes asynchronously).
        auto expectedInX = [&] { return std::min (row->timeToX (fade.fadeIn.get()), row->timeToX (4.0 - fade.fadeOut.get()) - 8); };
        pumpUntil ([&] { return row->fadeInDragger.getX() == expectedInX(); }, 2000);

        const juce::Point<float> p (4.0f, 4.0f);
        handle.mouseDown (mouseEventOn (handle, p, juce::ModifierKeys::leftButtonModifier));
        handle.mouseDrag (mouseEventOn (handle, p + juce::Point<float> (c.dx, 0.0f), juce::ModifierKeys::leftButtonModifier, 1, p));
        handle.mouseUp (mouseEventOn (handle, p + juce::Point<float> (c.dx, 0.0f), {}, 1, p));

        EXPECT_NEAR (fade.fadeIn.get(), c.wantIn, 1.0e-6) << c.dx;
        EXPECT_NEAR (fade.fadeOut.get(), c.wantOut, 1.0e-6) << c.dx;

        // The handles follow: the fade-in's left edge at the end of the fade-in.
        EXPECT_TRUE (pumpUntil ([&] { return row->fadeInDragger.getX() == expectedInX(); }, 2000)) << c.dx;

        edit->getUndoManager().undo();
        EXPECT_NEAR (fade.fadeIn.get(), c.startIn, 1.0e-9) << c.dx;
        EXPECT_NEAR (fade.fadeOut.get(), c.startOut, 1.0e-9) << c.dx;
    }

    // A row 16 pixels high hides both handles.
    row->setSize (row->getWidth(), 16);
    EXPECT_FALSE (row->fadeInDragger.isVisible());
    EXPECT_FALSE (row->fadeOutDragger.isVisible());
}

TEST_F (ClipEffectsEditorTest, TheShapeMenuTicksTheCurrentShapeAndStoresANewOne)
{
    auto& clip = addClipWithEffects (0.0, 4.0, { "fadeInOut" });
    auto* strip = stripWithEffectRows (clip);
    ASSERT_NE (strip, nullptr);
    auto* row = dynamic_cast<FadeInOutEditor*> (strip->clipEffectsEditor->editors[0]);
    ASSERT_NE (row, nullptr);
    row->fadeEffect.state.setProperty (ModelIds::fadeOutType, 3, nullptr);
    newTransaction();

    struct Case { int answer, want; };
    const Case cases[] = { { 3, 3 }, { 0, 3 }, { 4, 4 } };

    for (auto& c : cases)
    {
        responder.menuAnswers.push_back (c.answer);
        row->fadeOutDragger.mouseDown (mouseEventOn (row->fadeOutDragger, { 4.0f, 4.0f },
                                                     juce::ModifierKeys::rightButtonModifier));
        EXPECT_EQ (row->fadeEffect.fadeOutType.get(), c.want) << c.answer;
        EXPECT_EQ (row->fadeEffect.fadeIn.get(), 0.0);
    }

    EXPECT_EQ (responder.menusShown.front(), juce::StringArray ({ "Linear", "Convex", "Concave", "S-Curve" }));
    edit->getUndoManager().undo();
    EXPECT_EQ (row->fadeEffect.fadeOutType.get(), 3);
}

TEST_F (ClipEffectsEditorTest, FadeCurvesAreWhiteForAFadeAndBlackForATapeStop)
{
    struct Case { const char* type; juce::Colour colour; };
    const Case cases[] = { { "fadeInOut", juce::Colours::white }, { "tapeStartStop", juce::Colours::black } };

    for (auto& c : cases)
    {
        auto& clip = addClipWithEffects (0.0, 4.0, { c.type });
        auto* strip = stripWithEffectRows (clip);
        ASSERT_NE (strip, nullptr);
        auto* row = dynamic_cast<FadeInOutEditor*> (strip->clipEffectsEditor->editors[0]);
        ASSERT_NE (row, nullptr);
        row->fadeEffect.setFadeIn (2.0);
        row->fadeEffect.state.setProperty (ModelIds::fadeInType, 1, nullptr);

        juce::Image image (juce::Image::ARGB, row->getWidth(), row->getHeight(), true);
        {
            juce::Graphics g (image);
            row->paint (g);
        }

        // A linear fade-in runs from the bottom left to the top at the end of the fade:
        // half way along it is at half height. Count the curve-coloured pixels in that
        // column near there.
        const int x = row->timeToX (1.0);
        int hits = 0;

        for (int y = row->getHeight() / 2 - 4; y <= row->getHeight() / 2 + 4; ++y)
        {
            const auto px = image.getPixelAt (x, y);
            if (px.getAlpha() > 0x80 && std::abs (px.getBrightness() - c.colour.getBrightness()) < 0.2f)
                ++hits;
        }

        EXPECT_GT (hits, 0) << c.type;
        track->state.removeChild (clip.state, nullptr);
    }
}

TEST_F (ClipEffectsEditorTest, AFadeDraggedInTheEditorIsRenderedAndPlayedByTheClip)
{
    auto& clip = addClipWithEffects (0.0, 4.0, { "fadeInOut" });
    auto* strip = stripWithEffectRows (clip);
    ASSERT_NE (strip, nullptr);
    auto* row = dynamic_cast<FadeInOutEditor*> (strip->clipEffectsEditor->editors[0]);
    ASSERT_NE (row, nullptr);
    row->fadeEffect.state.setProperty (ModelIds::fadeInType, 1, nullptr);

    // Drag the fade-in out to 100 pixels' time: a linear rise from silence.
    auto& handle = row->fadeInDragger;
    const juce::Point<float> p (4.0f, 4.0f);
    const auto press = mouseEventOn (handle, p, juce::ModifierKeys::leftButtonModifier);
    handle.mouseDown (press);
    row->mouseDownWatcher->mouseDown (press);
    handle.mouseDrag (mouseEventOn (handle, p + juce::Point<float> (100.0f, 0.0f), juce::ModifierKeys::leftButtonModifier, 1, p));
    const double fadeIn = row->fadeEffect.fadeIn.get();
    ASSERT_NEAR (fadeIn, 100 * row->secondsPerPixel, 1.0e-6);

    // While the handle is held the chain does not settle.
    EXPECT_EQ (clip.getClipEffects()->getNumRenderHolds(), 1);
    const auto release = mouseEventOn (handle, p + juce::Point<float> (100.0f, 0.0f), {}, 1, p);
    handle.mouseUp (release);
    row->mouseDownWatcher->mouseUp (release);
    EXPECT_EQ (clip.getClipEffects()->getNumRenderHolds(), 0);

    const auto samples = renderedSamples (clip);
    ASSERT_GT (samples.size(), (size_t) (3.0 * audioStripTestRate));

    // A linear fade: the peak of the 0.5 sine scaled by t / fadeIn, full after it.
    for (double t : { 0.25, 0.5, 0.75 })
    {
        const double at = t * fadeIn;
        EXPECT_NEAR (peakBetween (samples, at - 0.005, at + 0.005), 0.5 * t, 0.05) << t;
    }

    EXPECT_NEAR (peakBetween (samples, fadeIn + 0.2, fadeIn + 0.4), 0.5f, 0.02f);
}

TEST_F (ClipEffectsEditorTest, StepCellsFollowTheTempoAndClicksAndDragsFlipFillAndClearThem)
{
    // At the edit's tempo a 2 s clip spans 2 × bpm / 60 beats; half-beat cells.
    auto& clip = addClipWithEffects (0.0, 2.0, { "stepVolume" });
    auto fxState = effectsOf (clip).getChild (0);
    fxState.setProperty (ModelIds::noteLength, 0.5, nullptr);
    fxState.setProperty (ModelIds::pattern, "0", nullptr);
    auto* strip = stripWithEffectRows (clip);
    ASSERT_NE (strip, nullptr);
    auto* row = dynamic_cast<StepVolumeEditor*> (strip->clipEffectsEditor->editors[0]);
    ASSERT_NE (row, nullptr);
    auto& grid = *row->grid;

    const double bpm = edit->getTempoSequence().getTempoAt (0.0)->getBpm();
    const int cells = (int) std::ceil (2.0 * bpm / 60.0 / 0.5);
    ASSERT_EQ (grid.cellEdges.size(), cells);
    const double pixelsPerSecond = strip->getWidth() / (strip->rightEdgeTime - strip->leftEdgeTime);
    const double cellPixels = 0.5 * 60.0 / bpm * pixelsPerSecond;
    EXPECT_NEAR (grid.cellEdges[0], cellPixels, 1.0e-3);
    EXPECT_NEAR (grid.getWidth(), cells * cellPixels, 1.0);

    auto cellX = [&] (int i) { return (float) ((i + 0.5) * cellPixels); };
    auto pattern = [&] { return fxState.getProperty (ModelIds::pattern).toString(); };

    struct Case { juce::ModifierKeys mods; int from, to; const char* before; const char* after; };
    const Case cases[] =
    {
        { {},                               1, 3, "0",       "1110" },     // a press on an empty cell fills it, the drag fills on
        { {},                               1, 1, "1110",    "1100" },     // on a filled one it clears it
        { juce::ModifierKeys::shiftModifier, 0, 2, "111",    "0" },        // shift clears
        { juce::ModifierKeys::ctrlModifier,  0, 1, "1",      "11" },       // ctrl fills, a filled cell stays filled
    };

    for (auto& c : cases)
    {
        fxState.setProperty (ModelIds::pattern, c.before, nullptr);
        newTransaction();
        const auto mods = c.mods.withFlags (juce::ModifierKeys::leftButtonModifier);
        const juce::Point<float> down (cellX (c.from), 4.0f);
        grid.mouseDown (mouseEventOn (grid, down, mods));

        for (int i = c.from + 1; i <= c.to; ++i)
            grid.mouseDrag (mouseEventOn (grid, { cellX (i), 4.0f }, mods, 1, down));

        grid.mouseUp (mouseEventOn (grid, { cellX (c.to), 4.0f }, c.mods, 1, down));

        juce::BigInteger want, got;
        want.parseString (c.after, 2);
        got.parseString (pattern(), 2);
        EXPECT_EQ (got, want) << c.before << " -> " << pattern();

        // The press and its drag are one undo step.
        if (got != [&] { juce::BigInteger b; b.parseString (c.before, 2); return b; }())
        {
            edit->getUndoManager().undo();
            EXPECT_EQ (pattern(), c.before);
        }
    }

    // A filled cell is drawn; an empty one is not.
    fxState.setProperty (ModelIds::pattern, "1", nullptr);
    grid.hoveredCell = -1;
    pumpUntil ([&] { return ! grid.cellsPath.isEmpty(); }, 2000);
    juce::Image image (juce::Image::ARGB, grid.getWidth(), grid.getHeight(), true);
    {
        juce::Graphics g (image);
        grid.paint (g);
    }
    EXPECT_GT (image.getPixelAt ((int) cellX (0), grid.getHeight() / 2).getAlpha(), 0x40);
    EXPECT_EQ (image.getPixelAt ((int) cellX (1) + 2, grid.getHeight() / 2).getAlpha(), 0);

    // A new note length lays the grid out again at once.
    fxState.setProperty (ModelIds::noteLength, 0.25, nullptr);
    pumpUntil ([&] { return grid.cellEdges.size() != cells; }, 2000);
    EXPECT_EQ (grid.cellEdges.size(), (int) std::ceil (2.0 * bpm / 60.0 / 0.25));

    // A clip shorter than one cell still shows one.
    fxState.setProperty (ModelIds::noteLength, 64.0, nullptr);
    pumpUntil ([&] { return grid.cellEdges.size() == 1; }, 2000);
    EXPECT_EQ (grid.cellEdges.size(), 1);
}

TEST_F (ClipEffectsEditorTest, VolumeAndPitchRowsEditTheCurveOfTheirEffectsParameter)
{
    struct Case { const char* type; const char* paramID; float value; };
    const Case cases[] = { { "volume", "volume", 0.25f }, { "pitchShift", "semitones up", 12.0f } };

    for (auto& c : cases)
    {
        auto& clip = addClipWithEffects (0.0, 4.0, { c.type });
        auto* strip = stripWithEffectRows (clip);
        ASSERT_NE (strip, nullptr);
        auto* row = dynamic_cast<PluginCurveEffectEditor*> (strip->clipEffectsEditor->editors[0]);
        ASSERT_NE (row, nullptr) << c.type;
        auto& curve = *row->curveEditor;
        auto* param = curve.getParameter();
        ASSERT_NE (param, nullptr) << c.type;
        EXPECT_EQ (param->getParamID(), c.paramID);

        // The curve spans the row and shows the row's time range.
        EXPECT_EQ (curve.getBounds(), row->getLocalBounds());
        EXPECT_DOUBLE_EQ (curve.startTime, row->timeRange.getStart());
        EXPECT_DOUBLE_EQ (curve.endTime, row->timeRange.getEnd());

        // A double-click on the line adds a point there (at 2 s, on a bar line, so that
        // snapping keeps it), a drag takes it to the value; two undo steps take them back.
        newTransaction();
        const int before = param->getCurve().getNumPoints();
        const juce::Point<float> at ((float) row->timeToX (2.0), curve.valueToY (curve.getValueAt (2.0)));
        quorvelle_test::performCurveGesture (curve, quorvelle_test::CurveGesture::doubleClick, at);
        ASSERT_EQ (param->getCurve().getNumPoints(), before + 1) << c.type;
        const int added = param->getCurve().indexOfNextPointAt (2.0 - 2 * row->secondsPerPixel);
        EXPECT_NEAR (param->getCurve().getPointTime (added), 2.0, 2 * row->secondsPerPixel) << c.type;

        quorvelle_test::performCurveGesture (curve, quorvelle_test::CurveGesture::drag, curve.getPosition (2.0, curve.getValueAt (2.0)),
                                             { at.x, curve.valueToY (c.value) });
        EXPECT_NEAR (param->getCurve().getPointValue (added), c.value, 0.03f * curve.valueRange) << c.type;

        edit->getUndoManager().undo();
        EXPECT_NEAR (param->getCurve().getPointValue (added), curve.getValueAt (1.0), 1.0e-3) << c.type;
        edit->getUndoManager().undo();
        EXPECT_EQ (param->getCurve().getNumPoints(), before) << c.type;
        track->state.removeChild (clip.state, nullptr);
    }
}

TEST_F (ClipEffectsEditorTest, AVolumeCurveDrawnDownToZeroSilencesTheRenderedClip)
{
    auto& clip = addClipWithEffects (0.0, 4.0, { "volume" });
    auto* strip = stripWithEffectRows (clip);
    ASSERT_NE (strip, nullptr);
    auto* row = dynamic_cast<PluginCurveEffectEditor*> (strip->clipEffectsEditor->editors[0]);
    ASSERT_NE (row, nullptr);
    auto& curve = *row->curveEditor;
    auto* param = curve.getParameter();
    ASSERT_NE (param, nullptr);

    for (double t : { 0.5, 3.5 })
    {
        const auto on = curve.getPosition (t, curve.getValueAt (t));
        quorvelle_test::performCurveGesture (curve, quorvelle_test::CurveGesture::doubleClick, on);
        quorvelle_test::performCurveGesture (curve, quorvelle_test::CurveGesture::drag, on,
                                             { on.x, curve.valueToY (param->getValueRange().getStart()) + 20.0f });
    }

    ASSERT_EQ (param->getCurve().getNumPoints(), 2);

    // The source is a 0.5 sine throughout; between the two points the curve is at zero.
    const auto samples = renderedSamples (clip);
    ASSERT_GT (samples.size(), (size_t) (3.0 * audioStripTestRate));
    EXPECT_LT (peakBetween (samples, 1.0, 3.0), 0.01f);
}

TEST_F (ClipEffectsEditorTest, APluginEffectsRowShowsTheParameterChosenWithItsButton)
{
    auto& clip = addClipWithEffects (0.0, 4.0, {});
    auto fxState = effectState ("filter");
    fxState.appendChild (VolumeAndPanFilter::create(), nullptr);
    fxState.setProperty (ModelIds::currentCurve, 99, nullptr);    // beyond the list: no curve
    effectsOf (clip).appendChild (fxState, nullptr);
    auto* strip = stripWithEffectRows (clip);
    ASSERT_NE (strip, nullptr);
    auto* row = dynamic_cast<FilterEditor*> (strip->clipEffectsEditor->editors[0]);
    ASSERT_NE (row, nullptr);
    auto* plugin = row->filterEffect.getFilter();
    ASSERT_NE (plugin, nullptr);
    const auto& params = plugin->getAutomatableParameters();
    ASSERT_GT (params.size(), 1);

    // The plug-in is held loaded while the row lives; the button sits at the top right.
    ASSERT_NE (row->filterEffect.getUnloadInhibitor(), nullptr);
    EXPECT_GE (row->filterEffect.getUnloadInhibitor()->getHoldCount(), 1);
    EXPECT_TRUE (row->parameterButton.isVisible());
    EXPECT_EQ (row->parameterButton.getBounds(), juce::Rectangle<int> (row->getWidth() - 14, 2, 12, 12));
    EXPECT_EQ (row->curveEditor->getParameter(), nullptr);

    juce::StringArray names;

    for (auto* p : params)
        names.add (p->getParameterName().fromLastOccurrenceOf (" >> ", false, false));

    struct Case { int answer, wantIndex; };
    const Case cases[] = { { 2, 1 }, { 0, 1 }, { 2, 1 }, { 1, 0 } };

    for (auto& c : cases)
    {
        responder.menuAnswers.push_back (c.answer);
        row->showParameterMenu();
        EXPECT_EQ (responder.menusShown.back(), names);
        EXPECT_EQ (row->filterEffect.currentCurve.get(), c.wantIndex) << c.answer;
        EXPECT_EQ (row->curveEditor->getParameter(), params[c.wantIndex].get()) << c.answer;
    }

    const int holds = row->filterEffect.getUnloadInhibitor()->getHoldCount();
    auto* inhibitor = row->filterEffect.getUnloadInhibitor();
    clip.effectsVisible = false;
    strip->changeToSelectable();
    EXPECT_EQ (inhibitor->getHoldCount(), holds - 1);
}

TEST_F (ClipEffectsEditorTest, AParameterChosenAfterThePluginRowHasGoneChangesNothing)
{
    auto& clip = addClipWithEffects (0.0, 4.0, {});
    auto fxState = effectState ("filter");
    fxState.appendChild (VolumeAndPanFilter::create(), nullptr);
    fxState.setProperty (ModelIds::currentCurve, 0, nullptr);
    effectsOf (clip).appendChild (fxState, nullptr);
    auto* strip = stripWithEffectRows (clip);
    ASSERT_NE (strip, nullptr);
    auto* row = dynamic_cast<FilterEditor*> (strip->clipEffectsEditor->editors[0]);
    ASSERT_NE (row, nullptr);

    // Unanswered, the menu waits; answered while the row lives, it switches the curve.
    row->showParameterMenu();
    ASSERT_EQ (responder.asyncMenus.size(), 1u);
    responder.asyncMenus[0].callback (2);
    EXPECT_EQ ((int) fxState[ModelIds::currentCurve], 1);
    EXPECT_EQ (row->curveEditor->getParameter(), row->filterEffect.getFilter()->getAutomatableParameters()[1].get());

    // The rows go (the effects hidden) while the menu shows: the answer changes nothing.
    row->showParameterMenu();
    ASSERT_EQ (responder.asyncMenus.size(), 2u);
    clip.effectsVisible = false;
    strip->changeToSelectable();
    ASSERT_EQ (strip->clipEffectsEditor, nullptr);
    responder.asyncMenus[1].callback (1);
    EXPECT_EQ ((int) fxState[ModelIds::currentCurve], 1);
}

TEST_F (ClipEffectsEditorTest, RemovingAnEffectWithItsRowsButtonRendersTheShorterChain)
{
    // Normalising lifts the 0.5 sine towards full scale; without it the render keeps 0.5.
    auto& clip = addClipWithEffects (0.0, 4.0, { "invert", "normalise" });
    auto* strip = stripWithEffectRows (clip);
    ASSERT_NE (strip, nullptr);
    const auto normalised = renderedSamples (clip);
    ASSERT_FALSE (normalised.empty());
    EXPECT_GT (peakBetween (normalised, 1.0, 2.0), 0.8f);

    auto* row = strip->clipEffectsEditor->editors[1];
    ASSERT_NE (row, nullptr);
    {
        auto buttons = buttonsInWindow (*row);
        responder.menuAnswers.push_back (1);
        buttons->removeEffect();
    }

    EXPECT_EQ (typesOf (clip).joinIntoString (" "), "invert");
    const auto plain = renderedSamples (clip);
    ASSERT_FALSE (plain.empty());
    EXPECT_NEAR (peakBetween (plain, 1.0, 2.0), 0.5f, 0.02f);

    // The inverted sine: the source's first peak (at a quarter of the 441 Hz period) is negative.
    EXPECT_LT (plain[25], -0.45f);
}

TEST_F (ClipEffectsEditorTest, TheTempoWarningShowsWhenATempoChangeFallsWithinTheAudioOfAClipThatFollowsTempo)
{
    // A 4 s source played from 1 s on; its audio ends 4 s after the clip's start, less
    // the offset.
    auto& clip = addClipWithEffects (1.0, 3.0, { "normalise" });
    auto* strip = stripWithEffectRows (clip);
    ASSERT_NE (strip, nullptr);
    auto* fx = strip->clipEffectsEditor.get();
    ASSERT_NE (fx, nullptr);
    auto& tempos = edit->getTempoSequence();

    struct Case { bool autoTempo; double offset; std::vector<double> changes; bool shown; };
    const Case cases[] =
    {
        { false, 0.0, { 2.0 },      false },   // the clip does not follow tempo
        { true,  0.0, {},           false },   // one tempo only
        { true,  0.0, { 2.0 },      true },
        { true,  0.0, { 5.0 },      true },    // exactly where the audio ends
        { true,  0.0, { 6.0 },      false },   // after the audio
        { true,  1.0, { 4.5 },      false },   // the offset ends the audio at 4 s
        { true,  0.0, { 0.5 },      false },   // before the clip: one tempo over all of it
        { true,  0.0, { 0.5, 3.0 }, true },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.autoTempo ? "auto tempo" : "fixed") + ", offset " + juce::String (c.offset)
                        + ", " + juce::String ((int) c.changes.size()) + " changes");

        while (tempos.getNumTempos() > 1)
            tempos.removeTempo (tempos.getNumTempos() - 1, false);

        for (auto t : c.changes)
            tempos.insertTempo (t, nullptr);

        // The tempos' times are worked out again after the change.
        ASSERT_TRUE (pumpUntil ([&]
        {
            if (tempos.getNumTempos() != 1 + (int) c.changes.size())
                return false;

            for (size_t i = 0; i < c.changes.size(); ++i)
                if (std::abs (tempos.getTempo ((int) i + 1)->getStartTime() - c.changes[i]) > 1.0e-6)
                    return false;

            return true;
        }, 2000));

        clip.autoTempo = c.autoTempo;
        clip.offset = c.offset;
        juce::Range<double> range (0.0, 3.0);
        fx->setDisplayTime (range);

        ASSERT_NE (fx->warning, nullptr);
        EXPECT_EQ (fx->warning->isVisible(), c.shown);
        EXPECT_EQ (fx->warning->getParentComponent(), fx);
    }

    // The icon sits 1 pixel from the left, 16 above the bottom, and draws there.
    EXPECT_EQ (fx->warning->getBounds(), juce::Rectangle<int> (1, fx->getHeight() - 30, 14, 14));
    juce::Image image (juce::Image::ARGB, 14, 14, true);
    {
        juce::Graphics g (image);
        fx->warning->paintEntireComponent (g, false);
    }
    int drawn = 0;

    for (int y = 0; y < 14; ++y)
        for (int x = 0; x < 14; ++x)
            drawn += image.getPixelAt (x, y).getAlpha() > 0 ? 1 : 0;

    EXPECT_GT (drawn, 20);
}

TEST_F (ClipEffectsEditorTest, ARowsButtonColumnStacksItsFourButtonsAndShowsPropertiesOnlyForEffectsThatHaveThem)
{
    struct Case { const char* type; bool hasProperties; };
    const Case cases[] =
    {
        { "normalise", true }, { "makeMono", true }, { "stepVolume", true },
        { "invert", false }, { "reverse", false }, { "fadeInOut", false },
    };

    auto& clip = addClipWithEffects (0.0, 4.0, { "normalise", "makeMono", "stepVolume", "invert", "reverse", "fadeInOut" });
    auto* strip = stripWithEffectRows (clip);
    ASSERT_NE (strip, nullptr);
    ASSERT_EQ (strip->clipEffectsEditor->editors.size(), (int) std::size (cases));

    for (int i = 0; i < (int) std::size (cases); ++i)
    {
        const auto& c = cases[i];
        SCOPED_TRACE (c.type);
        auto* row = strip->clipEffectsEditor->editors[i];
        ASSERT_EQ (row->effect.state[ModelIds::type].toString(), c.type);

        ClipEffectEditor::EditorButtons buttons (*row);
        buttons.setSize (20, 80);
        EXPECT_EQ (buttons.addButton.getBounds(), juce::Rectangle<int> (0, 0, 20, 20));
        EXPECT_EQ (buttons.moveButton.getBounds(), juce::Rectangle<int> (0, 20, 20, 20));
        EXPECT_EQ (buttons.removeButton.getBounds(), juce::Rectangle<int> (0, 40, 20, 20));
        EXPECT_EQ (buttons.propertiesButton.getBounds(), juce::Rectangle<int> (0, 60, 20, 20));
        EXPECT_EQ (buttons.propertiesButton.isVisible(), c.hasProperties);

        // A short column keeps the add button square and cuts the others off at its end.
        buttons.setSize (20, 50);
        EXPECT_EQ (buttons.removeButton.getHeight(), 10);
        EXPECT_EQ (buttons.propertiesButton.getHeight(), 0);

        // The properties button selects what the panel shows: the effect itself.
        if (c.hasProperties)
        {
            selection->deselectAll();
            buttons.buttonClicked (&buttons.propertiesButton);
            auto* asSelectable = dynamic_cast<Selectable*> (&row->effect);
            ASSERT_NE (asSelectable, nullptr);
            EXPECT_TRUE (selection->isSelected (asSelectable));
        }
    }
}

TEST (ClipEffectEditorLabel, TheHoverLabelSitsAtTheBottomRightAndFitsTheRow)
{
    struct Case { int w, h, textWidth; juce::Rectangle<int> want; };
    const Case cases[] =
    {
        { 300, 19, 50, {} },                             // too low: no label
        { 300, 20, 50, { 300 - 2 - 62, 5, 62, 15 } },    // 15 high at the bottom, 2 from the right
        { 300, 60, 50, { 236, 45, 62, 15 } },
        { 40,  30, 50, { 0, 15, 40, 15 } }               // wider than the row: cut to it, at x 0
    };

    for (auto& c : cases)
        EXPECT_EQ (ClipEffectEditor::getLabelBox (c.w, c.h, c.textWidth), c.want) << c.w << "x" << c.h;
}

TEST_F (ClipEffectsEditorTest, ARowsButtonsStandAtItsRightEdgeOrTheClipLanesAndMarkLinesLeaveThemTheirClicks)
{
    auto& clip = addClipWithEffects (1.0, 3.0, { "normalise", "reverse" });
    ASSERT_NE (stripWithEffectRows (clip), nullptr);

    // The track list in an edit window, as the edit tab puts it there.
    auto* lanes = list.get();
    auto& window = editWindow();
    window.setTrackList (std::move (list), [lanes] { return juce::Range<int> (lanes->getClipLeft(), lanes->getClipRight()); });
    window.setSize (1214, 500);
    auto& view = edit->getViewState();

    const auto layOut = [&] (double viewEnd) -> ClipEffectEditor*
    {
        view.setVisibleTimeRange (false, 0.0, viewEnd);
        window.treeWatcher->handleUpdateNowIfNeeded();
        lanes->resized();
        lanes->getRowFor (track)->getTrackItemHolder().updateClipPositions (true);

        for (auto* c : lanes->getRowFor (track)->getTrackItemHolder().getChildren())
            if (auto* s = dynamic_cast<AudioStripBase*> (c); s != nullptr && s->clipEffectsEditor != nullptr
                                                             && ! s->clipEffectsEditor->editors.isEmpty())
                return s->clipEffectsEditor->editors[0];

        return nullptr;
    };

    const auto clipLanesRight = [&] { return window.getLocalArea (lanes, lanes->getLocalBounds()).getX() + lanes->getClipRight(); };

    // A row that ends inside the clip lanes: the column at its right edge.
    auto* row = layOut (10.0);
    ASSERT_NE (row, nullptr);
    ASSERT_LT (lanes->getClipRight(), lanes->getWidth()) << "the plug-in column shows";
    row->updateEditorButtonsFor (row);
    ASSERT_NE (row->buttons, nullptr);
    const auto rowInWindow = window.getLocalArea (row, row->getLocalBounds());
    EXPECT_EQ (row->buttons->getBounds(), juce::Rectangle<int> (rowInWindow.getRight(), rowInWindow.getY(), 20, 80));

    // The mark-in line over the row and over the column leaves both their clicks.
    auto& line = *window.markInLine;
    const auto markInAt = [&] (juce::Point<int> p)
    {
        const auto& bar = window.timeBar;
        view.setMarkedRegion (view.viewLeft.get() + (p.x - 2 - bar.getX()) * (view.viewRight.get() - view.viewLeft.get()) / bar.getWidth(), 9.5);
        window.treeWatcher->handleUpdateNowIfNeeded();
        window.resized();
        EXPECT_TRUE (line.isVisible());
        return line.getLocalPoint (&window, p);
    };

    struct Probe { const char* what; juce::Component* target; };

    for (auto probe : { Probe { "row", row }, Probe { "add button", &row->buttons->addButton }, Probe { "properties button", &row->buttons->propertiesButton } })
    {
        SCOPED_TRACE (probe.what);
        ASSERT_TRUE (probe.target->isVisible());
        const auto p = markInAt (window.getLocalArea (probe.target, probe.target->getLocalBounds()).getCentre());
        ASSERT_LE (p.x, 4);
        ASSERT_TRUE (probe.target->getScreenBounds().contains (line.localPointToGlobal (p)));
        EXPECT_FALSE (line.hitTest (p.x, p.y));
    }

    // A row that runs on past the visible lanes: the column at the lanes' right edge, not
    // the row's nor the track list's.
    row = layOut (3.0);
    ASSERT_NE (row, nullptr);
    row->updateEditorButtonsFor (row);
    ASSERT_NE (row->buttons, nullptr);
    ASSERT_GT (window.getLocalArea (row, row->getLocalBounds()).getRight(), clipLanesRight());
    EXPECT_EQ (row->buttons->getX(), clipLanesRight());
    EXPECT_EQ (row->buttons->getWidth(), 20);

    // The mouse elsewhere takes the column away.
    row->updateEditorButtonsFor (lanes);
    EXPECT_EQ (row->buttons, nullptr);
    window.setTrackList (nullptr, {});
}

TEST_F (ClipEffectsEditorTest, ThePropertiesButtonShowsTheCogWheel)
{
    auto& clip = addClipWithEffects (0.0, 4.0, { "normalise" });
    auto* strip = stripWithEffectRows (clip);
    ASSERT_NE (strip, nullptr);
    ASSERT_EQ (strip->clipEffectsEditor->editors.size(), 1);

    ClipEffectEditor::EditorButtons buttons (*strip->clipEffectsEditor->editors[0]);
    auto& b = buttons.propertiesButton;
    ASSERT_TRUE (b.isVisible());
    const auto ink = juce::Colours::white, ground = juce::Colours::black;
    b.setColour (juce::TextButton::buttonColourId, ground);
    b.setColours (ink, ink, ink);
    b.setSize (110, 110);   // the icon fills the 100-pixel square inside the border
    juce::Image shot (juce::Image::ARGB, 110, 110, true);
    {
        juce::Graphics g (shot);
        b.paintEntireComponent (g, false);
    }

    // Points of the icon's square (0..1): filled on the teeth and the ring, empty in the
    // hole and in the gaps between the teeth.
    struct Point { float x, y; bool filled; const char* what; };
    const auto gap = juce::MathConstants<float>::pi / 8.0f;
    const Point points[] =
    {
        { 0.5f, 0.5f, false, "hole" },
        { 0.5f + 0.44f * std::sin (gap), 0.5f - 0.44f * std::cos (gap), false, "gap between teeth" },
        { 0.5f, 0.04f, true, "tooth" },
        { 0.5f, 0.24f, true, "ring" },
    };

    for (auto& p : points)
    {
        const auto c = shot.getPixelAt (5 + juce::roundToInt (p.x * 100.0f), 5 + juce::roundToInt (p.y * 100.0f));
        EXPECT_EQ (c.getBrightness() > 0.5f, p.filled) << p.what;
    }
}
