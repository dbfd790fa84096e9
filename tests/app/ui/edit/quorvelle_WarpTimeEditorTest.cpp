// The warp-time effect's row of the clip effects editor over a real audio clip strip: the
// warp-marker editor on the effect's own markers, its view following the strip, the
// header's upper half making markers, no scrolling, snapping to the edit's grid, and the
// render of the chain after a marker moved.

#include "quorvelle_ClipEffectsTestSupport.h"

#include <ui/edit/WarpTimeEditor.h>
#include <ui/ColourScheme.h>

#include <quorvelle_engine/model/clips/quorvelle_WarpTimeRendering.h>
#include <quorvelle_engine/model/edit/quorvelle_UndoTransactionTimer.h>

using namespace quorvelle_app_test;
using namespace quorvelle_engine;
using quorvelle_test::pumpUntil;

namespace
{
    const auto rowLeftButton = juce::ModifierKeys::leftButtonModifier;
    const auto rowCtrl = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::ctrlModifier);
}

class WarpTimeEditorTest  : public ClipEffectsTest
{
protected:
    /** A clip from 1 s to 5 s of a 4 s source, silent for its first 2 s, with a warp-time
        effect shown over its strip.
    */
    WaveAudioClip& addClipWithWarpEffect()
    {
        const auto f = writeWave (temp.folder.getChildFile ("step.wav"), 1, 4.0,
                                  [] (int, int i) { return i < 2 * 44100 ? 0.0f : 0.5f * sine441 (i); });
        return addWaveClipWithEffects (f, 1.0, 4.0, { "warpTime" });
    }

    /** The clip's strip in a view of 0 to 10 s (120 pixels a second), with its row built. */
    WarpTimeEditor* rowFor (WaveAudioClip& clip)
    {
        strip = stripWithEffectRows (clip);

        if (strip == nullptr || strip->clipEffectsEditor == nullptr)
            return nullptr;

        // The effect's default markers came with its source; gestures start afresh.
        pumpUntil ([&] { return markersOf (clip).getNumMarkers() == 2; });
        newTransaction();
        return dynamic_cast<WarpTimeEditor*> (strip->clipEffectsEditor->editors[0]);
    }

    WarpTimeManager& markersOf (WaveAudioClip& clip)
    {
        auto* e = dynamic_cast<WarpTimeEffect*> (clip.getClipEffects()->getEffects()[0]);
        EXPECT_NE (e, nullptr);
        return e->getWarpTimeManager();
    }

    /** A press, an optional drag and a release; then the undo timer closes the gesture's
        transaction, as it does after 50 ms.
    */
    void gesture (juce::Component& c, juce::Point<float> from, juce::Point<float> to, juce::ModifierKeys mods = rowLeftButton)
    {
        juce::ModifierKeys::currentModifiers = mods;
        c.mouseMove (mouseEventOn (c, from, mods.withoutMouseButtons()));
        c.mouseDown (mouseEventOn (c, from, mods));

        if (from != to)
            c.mouseDrag (mouseEventMoved (c, to, from, true, mods));

        juce::ModifierKeys::currentModifiers = mods.withoutMouseButtons();
        c.mouseUp (mouseEventMoved (c, to, from, from != to, mods));
        juce::ModifierKeys::currentModifiers = {};
        pumpUntil ([&] { auto* t = edit->getUndoTransactionTimer(); return t == nullptr || ! t->isTimerRunning(); });
    }

    AudioStripBase* strip = nullptr;
};

TEST_F (WarpTimeEditorTest, TheRowIsAWarpMarkerEditorOnTheEffectsMarkersInStepWithTheStrip)
{
    auto& clip = addClipWithWarpEffect();
    auto* row = rowFor (clip);
    ASSERT_NE (row, nullptr);
    auto& w = row->warpComponent;
    auto& m = markersOf (clip);

    EXPECT_EQ (&w.warpTimeManager, &m);
    EXPECT_FALSE (row->shouldDrawThumbnail());
    EXPECT_EQ (w.getBounds(), row->getLocalBounds());
    EXPECT_FALSE (w.timeBar.isVisible());
    EXPECT_EQ (w.zoomBar->getParentComponent(), nullptr);
    EXPECT_EQ (w.headerHeight, 14);
    EXPECT_FALSE (m.isWarpEndMarkerEnabled());

    // The editor's view is the row's range: the clip's whole 4 s of source.
    EXPECT_DOUBLE_EQ (w.getViewState().viewLeft.get(), row->timeRange.getStart());
    EXPECT_DOUBLE_EQ (w.getViewState().viewRight.get(), row->timeRange.getEnd());
    EXPECT_NEAR (row->timeRange.getLength(), 4.0, 0.01);

    // A new range from the effects editor becomes the view.
    row->setTimeRange ({ 1.0, 3.0 });
    EXPECT_DOUBLE_EQ (w.getViewState().viewLeft.get(), 1.0);
    EXPECT_DOUBLE_EQ (w.getViewState().viewRight.get(), 3.0);

    // The wheel does nothing here.
    juce::MouseWheelDetails wheel {};
    wheel.deltaY = 1.0f;
    w.mouseWheelMove (mouseEventOn (w, { 50.0f, 30.0f }), wheel);
    EXPECT_DOUBLE_EQ (w.getViewState().viewLeft.get(), 1.0);
    EXPECT_DOUBLE_EQ (w.getViewState().viewRight.get(), 3.0);
}

TEST_F (WarpTimeEditorTest, BothHalvesOfTheHeaderMakeMarkersAndADragPastTheEdgeDoesNotScroll)
{
    auto& clip = addClipWithWarpEffect();
    auto* row = rowFor (clip);
    ASSERT_NE (row, nullptr);
    auto& w = row->warpComponent;
    auto& m = markersOf (clip);
    ASSERT_EQ (m.getNumMarkers(), 2);
    const float x1 = (float) w.timeToX (1.0), x2 = (float) w.timeToX (2.0);

    // No end marker here: the upper half of the band makes a marker like the lower half.
    gesture (w, { x1, 3.0f }, { x1, 3.0f });
    gesture (w, { x2, 10.0f }, { x2, 10.0f });
    ASSERT_EQ (m.getNumMarkers(), 4);
    EXPECT_NEAR (m.getMarker (1)->warpTime, 1.0, 1e-3);
    EXPECT_NEAR (m.getMarker (2)->warpTime, 2.0, 1e-3);

    // Dragged with ctrl far past the right edge: the view stays, the marker is held back
    // by its neighbour's stretch limit (the next segment at least 0.10001 of its source).
    const double left = w.getViewState().viewLeft.get(), right = w.getViewState().viewRight.get();
    gesture (w, { x2, 10.0f }, { (float) w.getWidth() + 300.0f, 10.0f }, rowCtrl);
    EXPECT_DOUBLE_EQ (w.getViewState().viewLeft.get(), left);
    EXPECT_DOUBLE_EQ (w.getViewState().viewRight.get(), right);
    EXPECT_NEAR (m.getMarker (2)->warpTime, 4.0 - 0.10001 * (4.0 - m.getMarker (2)->sourceTime), 1e-9);

    edit->getUndoManager().undo();
    ASSERT_EQ (m.getNumMarkers(), 4);
    EXPECT_NEAR (m.getMarker (2)->warpTime, 2.0, 1e-3);
}

TEST_F (WarpTimeEditorTest, ADraggedMarkerSnapsToTheEditsGridWhereverTheClipLies)
{
    auto& clip = addClipWithWarpEffect();
    auto* row = rowFor (clip);
    ASSERT_NE (row, nullptr);
    auto& w = row->warpComponent;
    auto& m = markersOf (clip);
    m.insertMarker (1, { 2.0, 2.0 });

    // At 120 bpm every line of the edit's grid falls on a sixteenth, 0.125 s; the clip
    // starts at 1.13 s, so the effect's times land 0.13 s off that grid.
    clip.setPosition (1.13, clip.getLength(), clip.getOffset());
    ASSERT_TRUE (edit->getViewState().snapToTimecode.get());
    auto onGrid = [&] (double effectTime) { return std::abs (std::remainder (effectTime + 1.13, 0.125)) < 1e-6; };

    gesture (w, { (float) w.timeToX (2.0), 10.0f }, { (float) w.timeToX (2.31), 10.0f });
    const double snapped = m.getMarker (1)->warpTime;
    EXPECT_TRUE (onGrid (snapped)) << snapped;
    EXPECT_GT (std::abs (snapped - 2.31), 1e-3);
    EXPECT_LE (std::abs (snapped - 2.31), 1.0);

    // With ctrl the marker goes where the mouse is.
    gesture (w, { (float) w.timeToX (snapped), 10.0f }, { (float) w.timeToX (2.31), 10.0f }, rowCtrl);
    EXPECT_NEAR (m.getMarker (1)->warpTime, 2.31, 1e-6);

    // With the edit's snapping off, ctrl turns it on.
    edit->getViewState().setSnapToTimecode (false);
    gesture (w, { (float) w.timeToX (2.31), 10.0f }, { (float) w.timeToX (2.57), 10.0f });
    EXPECT_NEAR (m.getMarker (1)->warpTime, 2.57, 1e-6);
    gesture (w, { (float) w.timeToX (2.57), 10.0f }, { (float) w.timeToX (2.44), 10.0f }, rowCtrl);
    EXPECT_TRUE (onGrid (m.getMarker (1)->warpTime)) << m.getMarker (1)->warpTime;
}

TEST_F (WarpTimeEditorTest, AMovedMarkerRendersTheChainAgainAndTheClipPlaysTheWarpedAudio)
{
    auto& clip = addClipWithWarpEffect();
    auto* row = rowFor (clip);
    ASSERT_NE (row, nullptr);
    auto& w = row->warpComponent;
    auto& m = markersOf (clip);
    const auto x2 = (float) w.timeToX (2.0);

    // A marker at the source's 2 s, where its sound starts, dragged to warp time 1 s.
    gesture (w, { x2, 10.0f }, { x2, 10.0f });
    gesture (w, { x2, 10.0f }, { (float) w.timeToX (1.0), 10.0f }, rowCtrl);
    ASSERT_EQ (m.getNumMarkers(), 3);
    ASSERT_NEAR (m.getMarker (1)->warpTime, 1.0, 0.01);

    const bool rendered = pumpUntil ([&]
    {
        const auto f = clip.getAudioFile();
        const auto wanted = AudioClipBase::getRenderFileForClip (clip.edit.getTempDirectory (false), clip.getHash());
        return ! clip.getClipEffects()->isSettling() && clip.getRenderJob() == nullptr
                 && f.file == wanted.file && f.file.existsAsFile();
    }, 60000);
    ASSERT_TRUE (rendered);

    // The sound now starts at 1 s of the clip instead of 2 s.
    const auto samples = readWaveChannel0 (clip.getAudioFile().file);
    EXPECT_LT (peakBetween (samples, 0.2, 0.9), 0.05f);
    EXPECT_GT (peakBetween (samples, 1.2, 1.9), 0.3f);
}
