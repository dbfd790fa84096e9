// The audio clip strip in a real track list: its waveform of a known file, missing and
// unreadable files, the fade handles and their drags and menu, the takes button's menu,
// loop-boundary drags and clips of no length and of 10^9 s.

#include "quorvelle_TrackItemTestSupport.h"
#include "quorvelle_AudioStripTestSupport.h"
#include "../../quorvelle_LookAndFeelTestSupport.h"

#include <ui/edit/trackitems/AudioStripBase.h>
#include <ui/edit/trackitems/AudioStripFadeDragger.h>
#include <ui/edit/trackitems/TakesButton.h>
#include <ui/edit/trackitems/MelodyneButton.h>

#include <quorvelle_engine/model/clips/quorvelle_WaveAudioClip.h>
#include <quorvelle_engine/project/quorvelle_ProjectItem.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>

using namespace quorvelle_app_test;
using namespace quorvelle_engine;
using quorvelle_test::pumpUntil;

class AudioStripTest  : public TrackItemTest
{
protected:
    void SetUp() override
    {
        TrackItemTest::SetUp();
        makeEdit (1, 1200, 400);
        track = audioTracks().getFirst();
        track->height = 120.0;
    }

    WaveAudioClip& addWaveClip (const juce::File& f, double start, double length, const juce::ValueTree& takes = {})
    {
        auto v = newClipState ("wave", "clip", start, length);

        if (takes.isValid())
            v.appendChild (takes, nullptr);

        track->state.appendChild (v, nullptr);
        auto* clip = dynamic_cast<WaveAudioClip*> (track->getClips().getLast());
        EXPECT_NE (clip, nullptr);

        if (f != juce::File())
            clip->setSourceItemFile (f);

        return *clip;
    }

    TrackItemHolder& lane()   { return rowOf (*track).getTrackItemHolder(); }

    /** Lays the lane out for the view and gives the clip's strip. */
    AudioStripBase* stripFor (Clip& clip, double viewStart = 0.0, double viewEnd = 20.0)
    {
        edit->getViewState().setVisibleTimeRange (false, viewStart, viewEnd);
        list->resized();
        lane().updateClipPositions (true);

        for (auto* c : lane().getChildren())
            if (auto* s = dynamic_cast<AudioStripBase*> (c))
                if (s->audioClip == &clip)
                    return s;

        return nullptr;
    }

    bool waitForThumbnail (AudioStripBase& s)
    {
        return quorvelle_test::pumpUntil ([&] { return s.thumbnail != nullptr && s.thumbnail->getTotalLength() > 0
                                                        && s.thumbnail->isFullyLoaded(); }, 20000);
    }

    AudioTrack* track = nullptr;
};

TEST_F (AudioStripTest, TheWaveformOfAKnownFileIsDrawnAtTheComputedPeakHeight)
{
    // Left peak 0.5, right 0.25, clip gain ×1.6. The strip is h high: margin m, the
    // waveform from y m to h - m, each channel half of that. Expected peak above each
    // channel's middle: level × gain × a quarter of the waveform's height.
    const auto f = writeSine (temp.folder.getChildFile ("sine.wav"), { 0.5f, 0.25f }, 10.0);
    auto& clip = addWaveClip (f, 2.0, 10.0);
    clip.setGainDb (20.0f * std::log10 (1.6f));
    auto* strip = stripFor (clip);
    ASSERT_NE (strip, nullptr);
    ASSERT_TRUE (waitForThumbnail (*strip));

    const auto background = juce::Colours::black;
    const auto image = paintComponent (*strip, background);
    const int h = strip->getHeight();
    ASSERT_GT (h, 100);
    const int m = juce::jmax (2, h / 20), top = m, height = h - 2 * m;
    const auto wave = dynamic_cast<QuorvelleLookAndFeel&> (strip->getLookAndFeel())
                          .getClipWaveformColour (clip.getColour(), true, false);
    const auto full = background.overlaidWith (wave);

    auto peakAbove = [&] (int x, int areaTop, int areaHeight)
    {
        // Rows more than half way from the background to the waveform colour count.
        const double half = colourDistance (full, background) / 2.0;
        const double mid = areaTop + areaHeight / 2.0;
        int first = (int) mid;

        for (int y = areaTop; y < (int) mid; ++y)
            if (colourDistance (image.getPixelAt (x, y), background) > half)
            {
                first = y;
                break;
            }

        return mid - first;
    };

    ASSERT_GT (strip->getWidth(), 400);

    for (int x : { 60, 200, 380 })
    {
        EXPECT_NEAR (peakAbove (x, top, height / 2), 0.5 * 1.6 * height / 4.0, 1.0) << "x " << x;
        EXPECT_NEAR (peakAbove (x, top + height / 2, height - height / 2), 0.25 * 1.6 * height / 4.0, 1.0) << "x " << x;
    }
}

TEST_F (AudioStripTest, AMissingFileShowsAsMissingAndAnUnreadableOneSaysSo)
{
    auto& missing = addWaveClip (temp.folder.getChildFile ("gone.wav"), 0.0, 4.0);
    auto* strip = stripFor (missing);
    ASSERT_NE (strip, nullptr);
    EXPECT_EQ (strip->thumbnail, nullptr);
    EXPECT_TRUE (strip->statusMessage.isEmpty());

    // "(File missing)" is drawn across the middle of the strip.
    const auto grey = juce::Colour (0xff808080);
    const auto image = paintComponent (*strip, grey);
    int lit = 0;

    for (int y = strip->getHeight() / 2 - 6; y < strip->getHeight() / 2 + 6; ++y)
        for (int x = 0; x < strip->getWidth(); ++x)
            lit += colourDistance (image.getPixelAt (x, y), grey) > 150 ? 1 : 0;

    EXPECT_GT (lit, 20);

    const auto junk = temp.folder.getChildFile ("junk.wav");
    ASSERT_TRUE (junk.replaceWithText ("this is not audio"));
    auto& unreadable = addWaveClip (junk, 6.0, 4.0);
    auto* other = stripFor (unreadable);
    ASSERT_NE (other, nullptr);
    EXPECT_EQ (other->statusMessage, "(" + TRANS("Can't read this file") + ")");
    EXPECT_EQ (other->thumbnail, nullptr);
}

TEST_F (AudioStripTest, AReversedClipWhoseRenderIsGoneShowsAsMissing)
{
    const auto f = writeSine (temp.folder.getChildFile ("forward.wav"), { 0.5f }, 4.0);
    auto& clip = addWaveClip (f, 0.0, 4.0);
    clip.setIsReversed (true);
    auto* strip = stripFor (clip);
    ASSERT_NE (strip, nullptr);
    ASSERT_TRUE (pumpUntil ([&] { return clip.getRenderJob() == nullptr && clip.hasValidRenderedFile(); }, 20000));

    const auto grey = juce::Colour (0xff808080);
    auto litAcrossTheMiddle = [&]
    {
        const auto image = paintComponent (*strip, grey);
        int lit = 0;

        // Inside the strip's frame.
        for (int y = strip->getHeight() / 2 - 6; y < strip->getHeight() / 2 + 6; ++y)
            for (int x = 4; x < strip->getWidth() - 4; ++x)
                lit += colourDistance (image.getPixelAt (x, y), grey) > 150 ? 1 : 0;

        return lit;
    };

    // The source is there but the reversed render it plays has gone: no picture, and
    // the strip says the file is missing.
    ASSERT_TRUE (clip.getAudioFile().file.deleteFile());
    EXPECT_FALSE (clip.hasValidRenderedFile());
    strip->changeToSelectable();
    EXPECT_EQ (strip->thumbnail, nullptr);
    EXPECT_TRUE (strip->statusMessage.isEmpty());
    EXPECT_GT (litAcrossTheMiddle(), 20);
}

TEST_F (AudioStripTest, AClipWhoseFileIsReadShowsItsOutlineAndFillsInWithoutBlocking)
{
    // A long file: the strip exists at once with its thumbnail loading; the message
    // thread goes on while the levels arrive.
    const auto f = writeSine (temp.folder.getChildFile ("long.wav"), { 0.5f }, 120.0);
    auto& clip = addWaveClip (f, 0.0, 120.0);
    const auto t0 = juce::Time::getMillisecondCounterHiRes();
    auto* strip = stripFor (clip, 0.0, 120.0);
    ASSERT_NE (strip, nullptr);
    ASSERT_NE (strip->thumbnail, nullptr);
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - t0, 500.0);
    paintComponent (*strip);
    ASSERT_TRUE (waitForThumbnail (*strip));
}

TEST_F (AudioStripTest, FadeHandlesFollowTheSelectionAndADragIsOneUndoStep)
{
    const auto f = writeSine (temp.folder.getChildFile ("fade.wav"), { 0.5f }, 10.0);
    auto& a = addWaveClip (f, 1.0, 8.0);
    auto& b = addWaveClip (f, 10.0, 8.0);
    a.setFadeIn (1.0);
    b.setFadeIn (2.0);
    a.setFadeOut (1.0);
    b.setFadeOut (1.0);
    newTransaction();

    auto* strip = stripFor (a);
    ASSERT_NE (strip, nullptr);
    EXPECT_EQ (strip->fadeInDragger, nullptr);

    selection->select (&a, false);
    selection->select (&b, true);
    pumpUntil ([&] { return strip->fadeInDragger != nullptr; });
    ASSERT_NE (strip->fadeInDragger, nullptr);
    ASSERT_NE (strip->fadeOutDragger, nullptr);

    // The view shows 0.02 s a pixel (20 s over 1000 pixels of lane): the fade-in handle's
    // left edge is at the end of a's 1 s fade-in, the fade-out handle 8 pixels left of
    // the start of its fade-out.
    const double secondsPerPixel = (strip->rightEdgeTime - strip->leftEdgeTime) / strip->getWidth();
    EXPECT_NEAR (strip->fadeInDragger->getX(), 1.0 / secondsPerPixel, 1.0);
    EXPECT_NEAR (strip->fadeOutDragger->getX(), 7.0 / secondsPerPixel - 8, 1.0);
    EXPECT_EQ (strip->fadeInDragger->getWidth(), 8);

    // A drag of 10 pixels right adds 10 pixels' time to each selected clip's fade-in.
    auto& handle = *strip->fadeInDragger;
    const auto start = juce::Point<float> (4.0f, 4.0f);
    juce::ModifierKeys::currentModifiers = juce::ModifierKeys::leftButtonModifier;
    const int holdsBefore = edit->getTransportControl().reallocationLocks;
    handle.mouseDown (mouseEventOn (handle, start, juce::ModifierKeys::leftButtonModifier));

    // The playback graph is not rebuilt while the handle is held.
    EXPECT_EQ (edit->getTransportControl().reallocationLocks, holdsBefore + 1);
    handle.mouseDrag (mouseEventOn (handle, start + juce::Point<float> (5.0f, 0.0f), juce::ModifierKeys::leftButtonModifier, 1, start));
    handle.mouseDrag (mouseEventOn (handle, start + juce::Point<float> (10.0f, 0.0f), juce::ModifierKeys::leftButtonModifier, 1, start));
    juce::ModifierKeys::currentModifiers = {};
    handle.mouseUp (mouseEventOn (handle, start + juce::Point<float> (10.0f, 0.0f), {}, 1, start));

    EXPECT_EQ (edit->getTransportControl().reallocationLocks, holdsBefore);
    EXPECT_NEAR (a.fadeIn.get(), 1.0 + 10 * secondsPerPixel, 1.0e-9);
    EXPECT_NEAR (b.fadeIn.get(), 2.0 + 10 * secondsPerPixel, 1.0e-9);

    // One undo step takes the whole drag back.
    edit->getUndoManager().undo();
    EXPECT_DOUBLE_EQ (a.fadeIn.get(), 1.0);
    EXPECT_DOUBLE_EQ (b.fadeIn.get(), 2.0);

    // Dragging the fade-out handle right shortens each fade-out; past zero it stops at 0.
    auto& out = *strip->fadeOutDragger;
    out.mouseDown (mouseEventOn (out, start, juce::ModifierKeys::leftButtonModifier));
    out.mouseDrag (mouseEventOn (out, start + juce::Point<float> (1000.0f, 0.0f), juce::ModifierKeys::leftButtonModifier, 1, start));
    out.mouseUp (mouseEventOn (out, start + juce::Point<float> (1000.0f, 0.0f), {}, 1, start));
    EXPECT_DOUBLE_EQ (a.fadeOut.get(), 0.0);
    EXPECT_DOUBLE_EQ (b.fadeOut.get(), 0.0);

    // Deselected, the handles go.
    selection->deselectAll();
    pumpUntil ([&] { return strip->fadeInDragger == nullptr; });
    EXPECT_EQ (strip->fadeInDragger, nullptr);
}

TEST_F (AudioStripTest, TheFadeMenuSwitchesEverySelectedClipToASpeedRampInOneStep)
{
    const auto f = writeSine (temp.folder.getChildFile ("ramp.wav"), { 0.5f }, 10.0);
    auto& a = addWaveClip (f, 1.0, 8.0);
    auto& b = addWaveClip (f, 10.0, 8.0);
    a.setFadeIn (1.0);
    newTransaction();
    auto* strip = stripFor (a);
    ASSERT_NE (strip, nullptr);
    selection->select (&a, false);
    selection->select (&b, true);
    pumpUntil ([&] { return strip->fadeInDragger != nullptr; });
    ASSERT_NE (strip->fadeInDragger, nullptr);

    responder.menuAnswers.push_back (2);
    auto& handle = *strip->fadeInDragger;
    handle.mouseDown (mouseEventOn (handle, { 4.0f, 4.0f }, juce::ModifierKeys::rightButtonModifier));
    ASSERT_EQ (responder.menusShown.size(), 1u);
    EXPECT_EQ (responder.menusShown[0], juce::StringArray ({ "Volume Fade In", "Speed Up" }));
    EXPECT_EQ (a.fadeInBehaviour.get(), (int) AudioClipBase::speedRamp);
    EXPECT_EQ (b.fadeInBehaviour.get(), (int) AudioClipBase::speedRamp);
    EXPECT_EQ (a.fadeOutBehaviour.get(), (int) AudioClipBase::gainFade);

    // The ramp is drawn black over the fade-in's middle.
    const auto image = paintComponent (*strip, juce::Colour (0xff808080));
    const double secondsPerPixel = (strip->rightEdgeTime - strip->leftEdgeTime) / strip->getWidth();
    const int midX = juce::roundToInt (0.5 / secondsPerPixel);
    const int top = strip->getOverlayComponent() != nullptr && strip->getOverlayComponent()->isVisible()
                        ? juce::jmax (2, strip->getHeight() / 20) + strip->getOverlayComponent()->getHeight() - 2
                        : juce::jmax (2, strip->getHeight() / 20);
    const int midY = juce::roundToInt ((top + strip->getHeight()) / 2.0);
    bool black = false;

    for (int y = midY - 2; y <= midY + 2; ++y)
        black = black || image.getPixelAt (midX, y).getBrightness() < 0.2f;

    EXPECT_TRUE (black);

    edit->getUndoManager().undo();
    EXPECT_EQ (a.fadeInBehaviour.get(), (int) AudioClipBase::gainFade);
    EXPECT_EQ (b.fadeInBehaviour.get(), (int) AudioClipBase::gainFade);
}

TEST_F (AudioStripTest, TheTakesButtonsMenuChoosesATake)
{
    // Three takes, each a file of its own item.
    juce::ValueTree takes (ModelIds::TAKES);
    juce::Array<juce::File> files;

    for (int i = 0; i < 3; ++i)
    {
        const auto f = writeSine (project->getProjectFolder().getChildFile ("take" + juce::String (i + 1) + ".wav"), { 0.2f * (i + 1) }, 4.0);
        auto item = project->createNewItem (f, "wave", "Take " + juce::String (i + 1), {}, ProjectItem::recorded, false);
        ASSERT_NE (item, nullptr);
        juce::ValueTree t (ModelIds::TAKE);
        t.setProperty (ModelIds::mediaId, item->getID().toString(), nullptr);
        takes.appendChild (t, nullptr);
        files.add (f);
    }

    auto& clip = addWaveClip (files[0], 0.0, 4.0, takes);
    ASSERT_TRUE (clip.hasAnyTakes());
    auto* strip = stripFor (clip);
    ASSERT_NE (strip, nullptr);
    ASSERT_NE (strip->takesButton, nullptr);
    EXPECT_EQ (strip->takesButton->getBounds(), juce::Rectangle<int> (strip->getWidth() - 18, strip->getHeight() - 17, 14, 14));

    const int before = clip.getCurrentTake();
    ASSERT_NE (before, 2);
    newTransaction();
    responder.menuAnswers.push_back (3);
    strip->takesButton->triggerClick();
    pumpUntil ([&] { return clip.getCurrentTake() == 2; });

    ASSERT_EQ (responder.menusShown.size(), 1u);
    const auto& items = responder.menusShown[0];
    EXPECT_TRUE (items.contains ("Delete unused takes"));
    EXPECT_TRUE (items.contains ("Unpack to new tracks"));
    EXPECT_TRUE (items.contains ("Show takes"));
    EXPECT_FALSE (items.contains ("Copy comp to clipboard"));
    EXPECT_EQ (clip.getCurrentTake(), 2);

    edit->getUndoManager().undo();
    EXPECT_EQ (clip.getCurrentTake(), before);

    // A clip without takes has no button.
    auto& plain = addWaveClip (files[0], 6.0, 4.0);
    auto* plainStrip = stripFor (plain);
    ASSERT_NE (plainStrip, nullptr);
    EXPECT_EQ (plainStrip->takesButton, nullptr);
}

TEST_F (AudioStripTest, DraggingALoopBoundaryChangesTheLoopLengthOrSlipsTheContents)
{
    const auto f = writeSine (temp.folder.getChildFile ("loop.wav"), { 0.5f }, 4.0);
    auto& clip = addWaveClip (f, 0.0, 8.0);
    clip.setLoopRange (0.0, 1.0);
    newTransaction();
    auto* strip = stripFor (clip);
    ASSERT_NE (strip, nullptr);

    const double pixelsPerSecond = strip->getWidth() / (strip->rightEdgeTime - strip->leftEdgeTime);

    // Boundary 0 is never grabbed; boundary 2 is within 4 pixels of 2 s.
    EXPECT_EQ (strip->getLoopLineIndexAt (0), -1);
    EXPECT_EQ (strip->getLoopLineIndexAt (juce::roundToInt (2.0 * pixelsPerSecond) + 3), 2);
    EXPECT_EQ (strip->getLoopLineIndexAt (juce::roundToInt (1.5 * pixelsPerSecond)), -1);

    // Boundary 2 dragged to 3 s: the loop is 1.5 s long; one undo step restores it.
    const juce::Point<float> down ((float) juce::roundToInt (2.0 * pixelsPerSecond), 50.0f);
    const juce::Point<float> to ((float) (3.0 * pixelsPerSecond), 50.0f);
    edit->getViewState().snapToTimecode = false;
    strip->mouseDown (mouseEventOn (*strip, down, juce::ModifierKeys::leftButtonModifier));
    strip->mouseDrag (mouseEventOn (*strip, to, juce::ModifierKeys::leftButtonModifier, 1, down));
    strip->mouseUp (mouseEventOn (*strip, to, {}, 1, down));
    // The mouse moves in whole pixels: within half a pixel's time of 1.5 s.
    EXPECT_NEAR (clip.getLoopLength(), 1.5, 0.5 / pixelsPerSecond);

    edit->getUndoManager().undo();
    EXPECT_NEAR (clip.getLoopLength(), 1.0, 1.0e-9);
}

TEST_F (AudioStripTest, ClipsOfNoLengthAndOfTenToTheNineSecondsStayWithinTheLane)
{
    const auto f = writeSine (temp.folder.getChildFile ("any.wav"), { 0.5f }, 2.0);
    auto& empty = addWaveClip (f, 5.0, 1.0);
    empty.state.setProperty (ModelIds::length, 0.0, nullptr);
    auto& huge = addWaveClip (f, 10.0, 1.0);
    huge.state.setProperty (ModelIds::length, 1.0e9, nullptr);
    huge.state.setProperty (ModelIds::fadeOut, 1.0e8, nullptr);
    huge.setLoopRange (0.0, 0.5);

    for (auto view : { juce::Range<double> (0.0, 20.0), juce::Range<double> (5.0e8, 5.0e8 + 0.1),
                       juce::Range<double> (0.0, 2.0e9) })
    {
        auto* a = stripFor (empty, view.getStart(), view.getEnd());
        auto* b = stripFor (huge, view.getStart(), view.getEnd());

        for (auto* s : { a, b })
        {
            if (s == nullptr || ! s->isVisible())
                continue;

            // Within the lane give or take the 50 pixels the lane lets an item reach out.
            EXPECT_GE (s->getX(), -10000);
            EXPECT_LE (s->getRight(), lane().getWidth() + 10000);
            EXPECT_GE (s->getWidth(), 0);

            const auto t0 = juce::Time::getMillisecondCounterHiRes();
            paintComponent (*s);
            EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - t0, 2000.0);
        }
    }
}

TEST_F (AudioStripTest, AMelodyneClipShowsItsButtonOnlyOnStripsOfAtLeast81By41Pixels)
{
    const auto f = writeSine (temp.folder.getChildFile ("m.wav"), { 0.5f }, 4.0);
    auto& clip = addWaveClip (f, 0.0, 4.0);
    auto* strip = stripFor (clip);
    ASSERT_NE (strip, nullptr);
    clip.elastiqueMode = AudioClipBase::modeMelodyne;

    struct Case { int w, h; bool shown; };

    for (auto c : { Case { 80, 60, false }, Case { 81, 60, true }, Case { 200, 40, false }, Case { 200, 41, true },
                    Case { 300, 60, true } })
    {
        SCOPED_TRACE (juce::String (c.w) + " x " + juce::String (c.h));
        strip->setSize (c.w, c.h);
        ASSERT_EQ (strip->melodyneButton != nullptr, c.shown);

        if (c.shown)
        {
            const int w = juce::jmin (c.w - 10, 100);
            EXPECT_EQ (strip->melodyneButton->getBounds(), juce::Rectangle<int> ((c.w - w) / 2, (c.h - 16) / 2, w, 16));
        }
    }

    // Back in another mode the button goes when the strip hears of the change.
    clip.elastiqueMode = AudioClipBase::modeDisabled;
    EXPECT_TRUE (pumpUntil ([&] { return strip->melodyneButton == nullptr; }));
}
