// The audition of a strip in a track list: its arrow stands over the strip at the
// audition's play position (in the window's coordinates, scrolled with the view), lets
// clicks through and goes when the position leaves the clip; the audition's copy of the
// clip follows trims; moving the edit's cursor ends it, its own scrub does not; a strip
// that is not on screen ends it at the next tick; and a clip whose audio file is missing,
// empty or unreadable gets none.

#include "edit/trackitems/quorvelle_TrackItemTestSupport.h"

#include <ui/PreviewManager.h>
#include <ui/edit/trackitems/AudioStripBase.h>

#include <quorvelle_engine/model/clips/quorvelle_WaveAudioClip.h>
#include <quorvelle_engine/playback/quorvelle_TransportControl.h>
#include <quorvelle_TestEdits.h>

using namespace quorvelle_app_test;
using namespace quorvelle_engine;

namespace
{
    class StripPreviewTest  : public TrackItemTest
    {
    protected:
        void SetUp() override
        {
            TrackItemTest::SetUp();
            makeEdit (1);
            window.setSize (1100, 700);
            window.addAndMakeVisible (*list);
            list->setTopLeftPosition (30, 40);
            clip = addClip (*audioTracks()[0], 4.0, 8.0);
            ASSERT_NE (clip, nullptr);

            // A clip is auditioned only with a file to play: 4 seconds of it.
            auto* wave = dynamic_cast<WaveAudioClip*> (clip);
            ASSERT_NE (wave, nullptr);
            wave->setSourceItemFile (quorvelle_test::getGeneratedWaveFile (0, { 44100.0, 16, 4.0 }));
            layOut();

            for (auto* child : laneOf (*audioTracks()[0]).getChildren())
                if (auto* s = dynamic_cast<AudioStripBase*> (child); s != nullptr && s->getItemPointer() == clip)
                    strip = s;

            ASSERT_NE (strip, nullptr);
        }

        void TearDown() override
        {
            if (auto* previews = PreviewManager::getInstanceIfExists())
                previews->removeStripPreview();

            window.removeAllChildren();
            TrackItemTest::TearDown();
        }

        /** The x of a time in the window, from the track list's time window. */
        float windowXOf (double t) const
        {
            auto& view = edit->getViewState();
            const double x = list->getClipLeft() + (t - view.viewLeft.get()) * (list->getClipRight() - list->getClipLeft())
                                                     / (view.viewRight.get() - view.viewLeft.get());
            return (float) x + (float) list->getX();
        }

        static Clip* previewCopy (StripPreview& preview)
        {
            auto* track = preview.getTransport().edit.getTracksOfType<AudioTrack>().getFirst();
            return track != nullptr ? track->getClips().getFirst() : nullptr;
        }

        juce::Component window;
        Clip* clip = nullptr;
        AudioStripBase* strip = nullptr;
    };
}

TEST_F (StripPreviewTest, TheArrowStandsOverTheStripAtThePlayPositionAndGoesOutsideTheClip)
{
    ASSERT_NE (PreviewManager::getInstance().addStripPreview (*strip, *clip), nullptr);
    auto& preview = *PreviewManager::getInstance().getStripPreview();
    auto& view = edit->getViewState();

    struct Case { double time; double viewLeft; bool plays; };   // plays: inside the clip
    const Case cases[] =
    {
        { 4.0,   0.0, true },
        { 6.5,   0.0, true },
        { 6.5,   2.0, true },    // the view scrolled: the arrow moves with the strip
        { 8.005, 0.0, true },    // just past the end still plays
        { 8.01,  0.0, false },
        { 3.99,  0.0, false },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.time) + " s, view from " + juce::String (c.viewLeft));
        view.setVisibleTimeRange (false, c.viewLeft, c.viewLeft + 20.0);
        layOut();
        preview.setPosition (c.time);

        auto* arrow = preview.getArrow();

        if (! c.plays)
        {
            EXPECT_EQ (arrow, nullptr) << "the arrow stayed outside the clip";
            continue;
        }

        ASSERT_NE (arrow, nullptr);
        EXPECT_EQ (arrow->getParentComponent(), &window);
        EXPECT_TRUE (arrow->isVisible());

        const auto stripArea = window.getLocalArea (strip, strip->getLocalBounds());
        const float x = windowXOf (c.time);
        EXPECT_NEAR (arrow->getArea().getX(), x, 0.01f);
        EXPECT_EQ (arrow->getArea().getY(), (float) stripArea.getY());
        EXPECT_EQ (arrow->getArea().getHeight(), (float) stripArea.getHeight());

        // Room for a triangle above the strip and one below, either side of the line.
        const auto bounds = arrow->getBounds();
        EXPECT_LE (bounds.getX(), (int) std::floor (x) - 8);
        EXPECT_GE (bounds.getRight(), (int) std::ceil (x) + 8);
        EXPECT_LE (bounds.getY(), stripArea.getY() - 12);
        EXPECT_GE (bounds.getBottom(), stripArea.getBottom() + 12);

        // Drawn: white triangles with their tips on the line, nothing over the strip
        // between them; clicks go to what lies below.
        juce::Image image (juce::Image::ARGB, bounds.getWidth(), bounds.getHeight(), true);
        {
            juce::Graphics g (image);
            arrow->paintEntireComponent (g, false);
        }

        const int dx = juce::roundToInt (x) - bounds.getX();
        const int top = stripArea.getY() - bounds.getY(), bottom = stripArea.getBottom() - bounds.getY();
        const auto white = [] (juce::Colour p) { return p.getAlpha() > 0xc0 && p.getBrightness() > 0.8f; };
        EXPECT_TRUE (white (image.getPixelAt (dx, top - 9)));
        EXPECT_TRUE (white (image.getPixelAt (dx, bottom + 9)));
        EXPECT_FALSE (white (image.getPixelAt (dx - 7, top - 3)));   // beside the tip
        EXPECT_EQ (image.getPixelAt (dx, (top + bottom) / 2).getAlpha(), 0);
        EXPECT_NE (window.getComponentAt (bounds.getX() + dx, bounds.getY() + top - 9), arrow);
    }
}

TEST_F (StripPreviewTest, TheAuditionsCopyFollowsTheClipWhenItIsTrimmedOrMoved)
{
    ASSERT_NE (PreviewManager::getInstance().addStripPreview (*strip, *clip), nullptr);
    auto& preview = *PreviewManager::getInstance().getStripPreview();
    preview.setPosition (5.0);
    auto* copy = previewCopy (preview);
    ASSERT_NE (copy, nullptr);
    EXPECT_DOUBLE_EQ (copy->getStartTime(), 4.0);

    clip->setPosition (4.5, 2.5, 0.75);
    preview.setPosition (5.0);
    EXPECT_DOUBLE_EQ (copy->getStartTime(), 4.5);
    EXPECT_DOUBLE_EQ (copy->getLength(), 2.5);
    EXPECT_DOUBLE_EQ (copy->getOffset(), 0.75);

    // Past the trimmed end it stops.
    preview.setPosition (7.5);
    EXPECT_EQ (preview.getArrow(), nullptr);
}

TEST_F (StripPreviewTest, MovingTheEditsCursorEndsTheAuditionButItsOwnScrubDoesNot)
{
    auto& manager = PreviewManager::getInstance();
    ASSERT_NE (manager.addStripPreview (*strip, *clip), nullptr);
    auto& preview = *manager.getStripPreview();
    auto& transport = edit->getTransportControl();

    // The scrub moves the edit's cursor with the audition: the notice of that change,
    // which comes later, leaves the audition alone.
    preview.setPosition (5.0);
    preview.moveEditCursor (transport, 5.0);
    preview.setPosition (5.5);
    preview.moveEditCursor (transport, 5.5);
    EXPECT_DOUBLE_EQ (edit->getViewState().cursorPosition.get(), 5.5);
    quorvelle_test::pumpMessageLoop (200);
    ASSERT_EQ (manager.getStripPreview(), &preview) << "the audition's own scrub ended it";
    EXPECT_NE (preview.getArrow(), nullptr);

    // Anything else that moves it ends the audition, and its arrow goes with it.
    transport.setCurrentPosition (12.0, false, false);
    EXPECT_TRUE (quorvelle_test::pumpUntil ([&] { return manager.getStripPreview() == nullptr; }, 3000))
        << "moving the edit's cursor left the audition playing";

    for (auto* child : window.getChildren())
        EXPECT_EQ (dynamic_cast<StripPreview::ArrowComponent*> (child), nullptr);
}

TEST_F (StripPreviewTest, AStripThatIsNotOnScreenEndsItsAuditionAtTheNextTick)
{
    // The window is on no desktop: its strips do not show.
    auto& manager = PreviewManager::getInstance();
    ASSERT_NE (manager.addStripPreview (*strip, *clip), nullptr);
    auto& preview = *manager.getStripPreview();
    preview.setPosition (5.0);
    ASSERT_NE (preview.getArrow(), nullptr);
    preview.letPlay();
    EXPECT_TRUE (quorvelle_test::pumpUntil ([&] { return manager.getStripPreview() == nullptr; }, 3000));
    EXPECT_EQ (window.getNumChildComponents(), 1);   // the list alone
}

TEST_F (StripPreviewTest, AClipWithoutAReadableAudioFileGetsNoAuditionAndEndsTheOneBefore)
{
    auto* wave = dynamic_cast<WaveAudioClip*> (clip);
    ASSERT_NE (wave, nullptr);
    const auto folder = temp.folder.getChildFile ("sources");
    ASSERT_TRUE (folder.createDirectory());

    // A WAV file whose header is whole but that holds no sample.
    const auto noSamples = folder.getChildFile ("no samples.wav");
    {
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> w (wav.createWriterFor (new juce::FileOutputStream (noSamples), 44100.0, 2, 16, {}, 0));
        ASSERT_NE (w, nullptr);
    }
    ASSERT_GT (noSamples.getSize(), 0);

    const auto empty = folder.getChildFile ("empty.wav");
    ASSERT_TRUE (empty.create());
    const auto text = folder.getChildFile ("notes.wav");
    ASSERT_TRUE (text.replaceWithText ("RIFF? no: these are the session's notes, not audio\n"));
    const auto good = quorvelle_test::getGeneratedWaveFile (1, { 44100.0, 16, 2.0 });

    struct Case { const char* what; juce::File file; bool auditioned; };
    const Case cases[] =
    {
        { "missing file",        folder.getChildFile ("gone.wav"), false },
        { "empty file",          empty,                            false },
        { "a file of no audio",  text,                             false },
        { "a WAV of no samples", noSamples,                        false },
        { "a good file",         good,                             true },
    };

    juce::Component otherStrip;
    auto& manager = PreviewManager::getInstance();

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.what);

        // Another strip's audition plays; asking for this one ends it either way.
        wave->setSourceItemFile (good);
        ASSERT_NE (manager.addStripPreview (otherStrip, *clip), nullptr);
        wave->setSourceItemFile (c.file);

        auto* made = manager.addStripPreview (*strip, *clip);
        EXPECT_EQ (made != nullptr, c.auditioned);
        EXPECT_EQ (manager.getStripPreview(), made);

        if (made != nullptr)
        {
            EXPECT_TRUE (made->belongsTo (*strip));
        }

        manager.removeStripPreview();

        // A double-click on the strip starts the same audition, or none, and moves
        // nothing in the user's edit.
        const auto left = juce::ModifierKeys::leftButtonModifier;
        const juce::Point<float> p ((float) strip->getWidth() / 2.0f, (float) strip->getHeight() / 2.0f);
        const double cursor = edit->getViewState().cursorPosition.get();
        strip->mouseDown (mouseEventOn (*strip, p, left, 2));
        strip->mouseUp (mouseEventOn (*strip, p, left, 2));
        EXPECT_EQ (manager.getStripPreview() != nullptr, c.auditioned);
        EXPECT_DOUBLE_EQ (edit->getViewState().cursorPosition.get(), cursor);
        manager.removeStripPreview();
    }
}
