// The MIDI strip of a clip that shows its takes: the comp editor over the strip in beats,
// one band for the clip as it plays and one per recorded take (in both schemes, looped
// takes repeated), choosing a take by a click or through the takes button with undo,
// drawing a comp section of a take, and leaving the takes face.
#include "../edit/trackitems/quorvelle_TrackItemTestSupport.h"
#include "quorvelle_MidiStripTestSupport.h"

#include <ui/edit/trackitems/CompEditor.h>
#include <ui/edit/trackitems/TakesButton.h>
#include <ui/midi/MidiStrip.h>

#include <quorvelle_engine/midi/quorvelle_MidiNote.h>
#include <quorvelle_engine/model/automation/quorvelle_TempoSequence.h>
#include <quorvelle_engine/model/clips/quorvelle_CompManager.h>
#include <quorvelle_engine/model/edit/quorvelle_EditViewState.h>

using namespace quorvelle_app_test;
using namespace quorvelle_engine;

class MidiStripTakesTest  : public TrackItemTest
{
protected:
    static constexpr int pitch0 = 40, pitch1 = 100;

    void SetUp() override
    {
        TrackItemTest::SetUp();
        makeEdit (1, 1200, 700);
        track = audioTracks().getFirst();
        ASSERT_NEAR (edit->getTempoSequence().timeToBeats (1.0), 2.0, 1.0e-9);   // 120 bpm

        // 2 s to 10 s: 16 beats. Take 0 holds one note at beats 2-4, take 1 one at 6-8;
        // take 1, the last added, plays.
        clip = dynamic_cast<MidiClip*> (insertNewClip (*track, { 2.0, 10.0 }, TrackItem::Type::midi, nullptr));
        ASSERT_NE (clip, nullptr);
        clip->setName ("Bass");
        clip->getSequence().addNote (pitch0, 2.0, 2.0, 100, 0, nullptr);
        juce::MidiMessageSequence empty;
        clip->addTake (empty, false);
        ASSERT_EQ (clip->getNumTakes (true), 2);
        clip->getTakes()[1]->addNote (pitch1, 6.0, 2.0, 100, 0, nullptr);
        ASSERT_EQ (clip->getCurrentTake(), 1);

        clip->setShowingTakes (true);
        track->height = 240.0;     // tall enough for the editing face, were the takes hidden
        edit->getUndoManager().clearUndoHistory();

        strip = stripFor();
        ASSERT_NE (strip, nullptr);
        ASSERT_NE (strip->getCompEditor(), nullptr);
    }

    MidiStrip* stripFor()
    {
        edit->getViewState().setVisibleTimeRange (false, 0.0, 12.0);
        list->resized();
        layOut();
        return findMidiStripIn (laneOf (*track), clip);
    }

    /** The strip's x of a content beat of the clip (the clip starts at 2 s, 120 bpm). */
    int xOfBeat (double beat)     { return expectedX (laneOf (*track), 2.0 + beat * 0.5) - strip->getX(); }

    /** The strip's own painting, without the comp editor over it. */
    juce::Image paintStripOnly()
    {
        juce::Image image (juce::Image::ARGB, strip->getWidth(), strip->getHeight(), true);
        juce::Graphics g (image);
        strip->paint (g);
        return image;
    }

    /** The first row in the column between the two y values whose alpha is above half. */
    static int firstInkedRow (const juce::Image& image, int x, int fromY, int toY)
    {
        for (int y = juce::jmax (0, fromY); y < juce::jmin (image.getHeight(), toY); ++y)
            if (image.getPixelAt (x, y).getAlpha() > 0x60)
                return y;

        return -1;
    }

    void pressDragRelease (juce::Component& c, std::vector<juce::Point<float>> points)
    {
        const auto down = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier);
        juce::ModifierKeys::currentModifiers = down;
        c.mouseDown (mouseEventOn (c, points.front(), down));

        for (size_t i = 1; i < points.size(); ++i)
            c.mouseDrag (mouseEventMoved (c, points[i], points.front(), true, down));

        juce::ModifierKeys::currentModifiers = {};
        c.mouseUp (mouseEventMoved (c, points.back(), points.front(), points.size() > 1, down));
    }

    float yOfRow (CompEditor& e, int row)
    {
        const auto r = e.getRowExtent (row);
        return (float) (r.getStart() + r.getEnd()) / 2.0f;
    }

    AudioTrack* track = nullptr;
    MidiClip* clip = nullptr;
    MidiStrip* strip = nullptr;
};

//==============================================================================
TEST_F (MidiStripTakesTest, TheTakesFaceLaysTheCompEditorOverTheStripInsteadOfTheNoteEditor)
{
    ASSERT_GE (strip->getHeight(), 181);
    EXPECT_TRUE (strip->isShowingTakesFace());
    EXPECT_FALSE (strip->isShowingEditors());
    EXPECT_EQ (strip->getNoteEditor(), nullptr);

    auto* editor = strip->getCompEditor();
    EXPECT_TRUE (editor->isVisible());
    EXPECT_EQ (editor->getBounds(), strip->getLocalBounds());
    EXPECT_EQ (editor->useBeats, 1);
    EXPECT_EQ (&editor->compManager, clip->getCompManager());
    EXPECT_EQ (strip->getIndexOfChildComponent (editor), 0) << "behind the takes button and warning";

    // Its range is the content beats of the strip's time range: the strip spans the
    // clip (2-10 s, to the nearest pixel), whose beat 0 lies at 2 s.
    EXPECT_NEAR (editor->visibleStart, 2.0 * strip->leftEdgeTime - 4.0, 1.0e-9);
    EXPECT_NEAR (editor->visibleEnd, 2.0 * strip->rightEdgeTime - 4.0, 1.0e-9);
    EXPECT_NEAR (editor->visibleStart, 0.0, 0.05);
    EXPECT_NEAR (editor->visibleEnd, 16.0, 0.05);
    EXPECT_NEAR (editor->xToPosition (xOfBeat (6.0)), 6.0, 0.1);
    EXPECT_NEAR (editor->positionToX (6.0), xOfBeat (6.0), 1);

    ASSERT_NE (strip->getTakesButton(), nullptr);
    EXPECT_TRUE (strip->getTakesButton()->isVisible());

    // With an offset of 1 s the clip's beat 0 lies at 1 s: the strip's left edge (2 s)
    // is content beat 2, and so is what the editor reads there.
    clip->offset = 1.0;
    layOut();
    EXPECT_NEAR (editor->visibleStart, 2.0 * strip->leftEdgeTime - 2.0, 1.0e-9);
    EXPECT_NEAR (editor->visibleStart, 2.0, 0.05);

    for (double t : { 3.0, 4.5, 9.0 })
        EXPECT_NEAR (editor->xToPosition (expectedX (laneOf (*track), t) - strip->getX()), (t - 1.0) * 2.0, 0.1) << t;
}

TEST_F (MidiStripTakesTest, EachTakeGetsABandUnderTheBandOfTheClipAsItPlays)
{
    for (bool lightScheme : { false, true })
    {
        SCOPED_TRACE (lightScheme ? "Light" : "Default");
        instances().setLightColourScheme (lightScheme);

        const auto image = paintStripOnly();
        const int H = strip->getHeight();
        const float top = 1.0f, L = (H - top) / 3.0f;
        const auto noteColour = MidiStrip::getColours().note.withAlpha ((juce::uint8) 0xff);

        // band, beat of the probe, pitch expected there (-1: nothing)
        struct Probe { int band; double beat; int pitch; };
        const Probe probes[] = {
            { 0, 7.0, pitch1 }, { 0, 3.0, -1 },       // the clip plays take 1
            { 1, 3.0, pitch0 }, { 1, 7.0, -1 },       // take 0
            { 2, 7.0, pitch1 }, { 2, 3.0, -1 },       // take 1
        };

        for (auto& p : probes)
        {
            SCOPED_TRACE ("band " + juce::String (p.band) + " beat " + juce::String (p.beat));
            const float bandTop = p.band == 0 ? top : (float) (int) (p.band * L) + top;
            const int x = xOfBeat (p.beat);
            const int inked = firstInkedRow (image, x, (int) bandTop, (int) (bandTop + L) - 1);

            if (p.pitch < 0)
            {
                EXPECT_EQ (inked, -1);
                continue;
            }

            const int expectedY = (int) std::floor (bandTop - 1.0f + (127 - p.pitch) * L / 128.0f);
            EXPECT_NEAR (inked, expectedY, 1);
            EXPECT_TRUE (coloursMatch (image.getPixelAt (x, inked).withAlpha ((juce::uint8) 0xff), noteColour, 40))
                << image.getPixelAt (x, inked).toString();
        }

        // The separators: a faint white line at the foot of each take's band.
        for (int k = 1; k <= 2; ++k)
        {
            const int y = (int) ((float) (int) (k * L) + top + L - 1.0f);
            const auto pixel = image.getPixelAt (xOfBeat (12.0), y);
            EXPECT_NEAR (pixel.getAlpha(), 0x3f, 3) << "band " << k;
            EXPECT_EQ (pixel.getRed(), 0xff);
        }
    }
}

TEST_F (MidiStripTakesTest, LoopedTakesAreDrawnInEveryLoopPass)
{
    clip->setLoopRangeBeats (0.0, 4.0);
    ASSERT_TRUE (quorvelle_test::pumpUntil ([&] { return clip->isLooping(); }, 1000));
    layOut();

    const auto image = paintStripOnly();
    const float top = 1.0f, L = (strip->getHeight() - top) / 3.0f;
    const float band1 = (float) (int) L + top;

    // Take 0's note at beats 2-4 comes again at 6-8 and 10-12.
    for (double beat : { 3.0, 7.0, 11.0 })
        EXPECT_NEAR (firstInkedRow (image, xOfBeat (beat), (int) band1, (int) (band1 + L) - 1),
                     (int) std::floor (band1 - 1.0f + (127 - pitch0) * L / 128.0f), 1) << beat;

    EXPECT_EQ (firstInkedRow (image, xOfBeat (5.0), (int) band1, (int) (band1 + L) - 1), -1);
}

TEST_F (MidiStripTakesTest, AClickOnATakesRowPlaysThatTakeAsOneUndoStep)
{
    auto* editor = strip->getCompEditor();
    auto& um = edit->getUndoManager();
    quorvelle_test::pumpUntil ([&] { return ! edit->isRestartPending(); }, 2000);

    clickOn (*editor, { (float) xOfBeat (3.0), yOfRow (*editor, 0) });

    EXPECT_EQ (clip->getCurrentTake(), 0);
    EXPECT_EQ (&clip->getSequence(), clip->getTakes()[0]);
    EXPECT_TRUE (edit->isRestartPending()) << "playback is rebuilt for the chosen take";
    EXPECT_FALSE (clip->getCompManager()->isTakeComp (clip->getCurrentTake())) << "a click on a take makes no comp";

    // The band of the clip as it plays now shows take 0.
    const float L = (strip->getHeight() - 1.0f) / 3.0f;
    EXPECT_NE (firstInkedRow (paintStripOnly(), xOfBeat (3.0), 1, (int) L), -1);

    ASSERT_TRUE (um.undo());
    EXPECT_EQ (clip->getCurrentTake(), 1);
    ASSERT_TRUE (um.redo());
    EXPECT_EQ (clip->getCurrentTake(), 0);
}

TEST_F (MidiStripTakesTest, TheTakesButtonChoosesATakeAsOneUndoStep)
{
    auto* button = strip->getTakesButton();
    ASSERT_NE (button, nullptr);

    responder.menuTextAnswers = { "1. Take #1" };
    button->clicked();
    ASSERT_FALSE (responder.menusShown.empty());
    EXPECT_TRUE (responder.menusShown.back().contains ("2. Take #2"));
    EXPECT_EQ (clip->getCurrentTake(), 0);

    ASSERT_TRUE (edit->getUndoManager().undo());
    EXPECT_EQ (clip->getCurrentTake(), 1);
}

TEST_F (MidiStripTakesTest, DrawingOnATakesRowMakesACompOfThatTakeBetweenTheBeatsDrawn)
{
    auto* editor = strip->getCompEditor();
    const float y = yOfRow (*editor, 0);

    // The first movement makes the comp; the section of take 0 then runs from there
    // (beat 3) to the release (beat 7), which cuts take 0's note (beats 2-4) at beat 3.
    pressDragRelease (*editor, { { (float) xOfBeat (2.5), y }, { (float) xOfBeat (3.0), y }, { (float) xOfBeat (7.0), y } });

    ASSERT_TRUE (clip->isCurrentTakeComp());
    ASSERT_TRUE (quorvelle_test::pumpUntil ([&] { return clip->getSequence().getNumNotes() > 0; }, 3000));

    auto& comp = clip->getSequence();
    ASSERT_EQ (comp.getNumNotes(), 1);
    auto* note = comp.getNotes().getFirst();
    EXPECT_EQ (note->getNoteNumber(), pitch0);

    // Beats come from pixels: within a pixel's worth of beats.
    const double beatsPerPixel = (editor->visibleEnd - editor->visibleStart) / strip->getWidth();
    EXPECT_NEAR (note->getStartBeat(), 3.0, 1.5 * beatsPerPixel);
    EXPECT_NEAR (note->getStartBeat() + note->getLengthBeats(), 4.0, 1.0e-9);

    // The gesture is one undo step: no comp, take 1 plays again.
    ASSERT_TRUE (edit->getUndoManager().undo());
    EXPECT_FALSE (clip->isCurrentTakeComp());
    EXPECT_EQ (clip->getCurrentTake(), 1);
}

TEST_F (MidiStripTakesTest, HidingTheTakesLeavesTheTakesFaceAndUndoBringsItBack)
{
    auto* editor = strip->getCompEditor();
    clip->setShowingTakes (false);
    ASSERT_TRUE (quorvelle_test::pumpUntil ([&] { return ! editor->isVisible(); }, 2000));
    EXPECT_FALSE (strip->isShowingTakesFace());

    // A tall strip becomes the note editor again.
    track->height = 240.0;
    layOut();
    EXPECT_TRUE (strip->isShowingEditors());
    EXPECT_NE (strip->getNoteEditor(), nullptr);

    // Undo shows the takes again: the strip follows, though undo only sets the property.
    while (clip->isShowingTakes() == false && edit->getUndoManager().canUndo())
        edit->getUndoManager().undo();

    ASSERT_TRUE (clip->isShowingTakes());
    ASSERT_TRUE (quorvelle_test::pumpUntil ([&] { return strip->getCompEditor() != nullptr && strip->getCompEditor()->isVisible(); }, 2000));
    layOut();
    EXPECT_TRUE (strip->isShowingTakesFace());
    EXPECT_FALSE (strip->isShowingEditors());
}

TEST_F (MidiStripTakesTest, DeletingTheUnusedTakesRemovesTheCompEditorAndTheTakesButton)
{
    clip->deleteAllUnusedTakes (false);
    ASSERT_FALSE (clip->hasAnyTakes());
    ASSERT_TRUE (quorvelle_test::pumpUntil ([&] { return strip->getCompEditor() == nullptr; }, 2000));
    EXPECT_EQ (strip->getTakesButton(), nullptr);
    EXPECT_FALSE (strip->isShowingTakesFace());
    EXPECT_EQ (clip->getSequence().getNumNotes(), 1);
    EXPECT_EQ (clip->getSequence().getNotes().getFirst()->getNoteNumber(), pitch1);
}
