// The note editor panel's drawing and hit-testing: note colours by colour index, velocity,
// mute and selection, row lines, notes found at their ends and in overlaps, and clips
// with a million notes, overlapping notes, notes of length 0 and notes beyond the clip.
#include "quorvelle_MidiEditorTestSupport.h"

#include <quorvelle_engine/utilities/quorvelle_ModelIds.h>
#include <ui/LookAndFeelInstances.h>

using namespace quorvelle_app_test;
using namespace quorvelle_engine;

namespace
{
    class MidiNoteEditorPanelTest  : public MidiEditorTest
    {
    protected:
        juce::Image paintPanel()
        {
            juce::Image image (juce::Image::ARGB, panel().getWidth(), panel().getHeight(), true);
            juce::Graphics g (image);
            panel().paintEntireComponent (g, false);
            return image;
        }

        /** The pixel in the middle of a note's body (its row and its beats worked out here). */
        static juce::Colour middleOf (const juce::Image& image, float x0, float x1, int rowBottomY)
        {
            return image.getPixelAt (juce::roundToInt ((x0 + x1) / 2.0f), rowBottomY - rowPixelsPerNote / 2);
        }

        int rowBottomOf (int n)    { return (128 - n) * rowPixelsPerNote + noteAreaTop - panelTopInRow(); }

        /** Puts the clip's notes in its tree before the clip is made, as loading an edit does,
            and shows the new clip in the strip.
        */
        void reloadClipWithNotes (const std::function<void (juce::ValueTree& sequence)>& addNotes)
        {
            auto copy = clip->state.createCopy();
            auto sequence = copy.getChildWithName (ModelIds::MIDISEQUENCE);

            if (! sequence.isValid())
                sequence = copy.getChildWithName (ModelIds::TAKES).getChildWithName (ModelIds::MIDISEQUENCE);

            ASSERT_TRUE (sequence.isValid());
            addNotes (sequence);

            strip.reset();
            auto trackState = clip->state.getParent();
            clip->removeFromParent();
            trackState.appendChild (copy, nullptr);

            clip = dynamic_cast<MidiClip*> (track->getClips().getLast());
            ASSERT_NE (clip, nullptr);

            auto& lane = rowOf (*track).getTrackItemHolder();
            strip = std::make_unique<TestMidiStrip> (*clip, *selection);
            lane.addAndMakeVisible (*strip);
            strip->setBounds (0, 0, lane.getWidth(), lane.getHeight());
        }

        static juce::ValueTree noteTree (int p, double b, double l, int v = 100)
        {
            juce::ValueTree n (ModelIds::NOTE);
            n.setProperty (ModelIds::p, p, nullptr);
            n.setProperty (ModelIds::b, b, nullptr);
            n.setProperty (ModelIds::l, l, nullptr);
            n.setProperty (ModelIds::v, v, nullptr);
            n.setProperty (ModelIds::c, 0, nullptr);
            return n;
        }
    };

    bool closeTo (juce::Colour a, juce::Colour b, int tolerance = 3)
    {
        return std::abs (a.getRed() - b.getRed()) <= tolerance && std::abs (a.getGreen() - b.getGreen()) <= tolerance
            && std::abs (a.getBlue() - b.getBlue()) <= tolerance && std::abs (a.getAlpha() - b.getAlpha()) <= tolerance;
    }
}

//==============================================================================
TEST_F (MidiNoteEditorPanelTest, NotesAreDrawnInTheirRowsByColourIndexVelocityAndMute)
{
    // Notes on C (a white key without a row fill), each two beats long, one after another.
    struct Case { int colourIndex; int velocity; bool muted; juce::Colour expected; };
    const Case cases[] = {
        { 1, 127, false, juce::Colour (0xff93d962).withAlpha (0.85f) },
        { 2, 0,   false, juce::Colour (0xff4cc3ff).withAlpha (0.1f) },
        { 3, 127, false, juce::Colour (0xff9d62d9).withAlpha (0.85f) },
        { 4, 127, false, juce::Colour (0xffff4c4c).withAlpha (0.85f) },
        { 0, 127, false, juce::Colour (0xffffc34c).withAlpha (0.85f) },
        { 9, 127, false, juce::Colour (0xffffc34c).withAlpha (0.85f) },
        { 1, 127, true,  juce::Colour (0x7f808080) },
    };

    int i = 0;
    for (auto& c : cases)
    {
        auto* n = take().addNote (60, 2.0 * i++, 2.0, c.velocity, c.colourIndex, nullptr);
        if (c.muted)
            n->setMute (true, nullptr);
    }

    const auto image = paintPanel();
    i = 0;

    for (auto& c : cases)
    {
        const auto start = 2.0 * i++;
        const auto got = middleOf (image, xOfBeat (start), xOfBeat (start + 2.0), rowBottomOf (60));
        EXPECT_TRUE (closeTo (got, c.expected)) << "colour " << c.colourIndex << " velocity " << c.velocity
                                                 << ": " << got.toString() << " instead of " << c.expected.toString();
    }

    // Nothing is drawn in the white-key rows two above and one below.
    EXPECT_EQ (image.getPixelAt ((int) xOfBeat (1.0), rowBottomOf (62) - 4).getAlpha(), 0);
    EXPECT_EQ (image.getPixelAt ((int) xOfBeat (1.0), rowBottomOf (59) - 4).getAlpha(), 0);
}

TEST_F (MidiNoteEditorPanelTest, ASelectedNoteHasARedRimAndANarrowSelectedNoteIsRedThroughout)
{
    auto* wide = addNote (60, 2.0, 4.0, 127);
    auto* narrow = addNote (60, 10.0, 0.05, 127);   // under 4 pixels wide
    auto* other = addNote (64, 2.0, 4.0, 127);
    selectNotes ({ wide, narrow });

    const auto image = paintPanel();
    const auto red = schemeColours.red;
    const auto middle = juce::roundToInt (xOfBeat (4.0));

    // The top pixel row of a wide note is its rim: red when selected, dark when not.
    EXPECT_TRUE (closeTo (image.getPixelAt (middle, rowBottomOf (61)), red, 8)) << image.getPixelAt (middle, rowBottomOf (61)).toString();
    const auto otherRim = image.getPixelAt (middle, rowBottomOf (65));
    EXPECT_FALSE (closeTo (otherRim, red, 60)) << "an unselected note's rim is dark";
    EXPECT_LT (otherRim.getPerceivedBrightness(), 0.2f);

    // Beat 10 falls on pixel 361 exactly: the narrow note covers it whole.
    ASSERT_FLOAT_EQ (xOfBeat (10.0), 361.0f);
    EXPECT_TRUE (closeTo (image.getPixelAt (361, rowBottomOf (60) - rowPixelsPerNote / 2), red, 8));
    EXPECT_NE (other, nullptr);
}

TEST_F (MidiNoteEditorPanelTest, RowsShadeTheBlackKeysAndLineTheCsAndFs)
{
    const auto image = paintPanel();
    const int x = 5;

    // C#4 (61) is a black key: its whole row is shaded; D (62) is not.
    EXPECT_GT (image.getPixelAt (x, rowBottomOf (61) - 4).getAlpha(), 0);
    EXPECT_EQ (image.getPixelAt (x + 60, rowBottomOf (62) - 4).getAlpha(), 0);

    // The bottom lines of the C and F rows, darker for C.
    const auto cLine = image.getPixelAt (x + 60, rowBottomOf (60)).getAlpha();
    const auto fLine = image.getPixelAt (x + 60, rowBottomOf (65)).getAlpha();
    EXPECT_GT (cLine, fLine);
    EXPECT_GT (fLine, 0);
}

TEST_F (MidiNoteEditorPanelTest, NotesAreFoundAtBothEndsAndTheFirstOfAnOverlapWins)
{
    auto* first = addNote (60, 2.0, 2.0);
    auto* overlapping = addNote (60, 3.0, 2.0);
    addNote (61, 2.0, 2.0);

    // The panel works in whole pixels: pick the pixels whose beats are the note's ends.
    struct Case { double beat; MidiNote* expected; };
    for (auto c : { Case { 2.0, first }, Case { 3.5, first }, Case { 4.5, overlapping }, Case { 5.5, nullptr }, Case { 1.5, nullptr } })
    {
        const auto x = (int) std::ceil (xOfBeat (c.beat));
        EXPECT_EQ (panel().findNoteAt (x, (int) yOfNote (60)), c.expected) << c.beat;
    }

    // The very end beat of a note counts as inside it.
    const auto endX = (int) std::floor (xOfBeat (5.0));
    EXPECT_EQ (panel().findNoteAt (endX, (int) yOfNote (60)), overlapping);
}

TEST_F (MidiNoteEditorPanelTest, OddNotesOpenDrawAndEditWithoutHarm)
{
    // Length 0, far beyond the clip's 16 beats, overlapping on the same key, at the top key.
    reloadClipWithNotes ([] (juce::ValueTree& seq)
    {
        seq.appendChild (noteTree (60, 10.0, 0.0), nullptr);   // beat 10 is pixel 361 exactly
        seq.appendChild (noteTree (62, 400.0, 8.0), nullptr);
        seq.appendChild (noteTree (64, 1.0, 6.0), nullptr);
        seq.appendChild (noteTree (64, 1.0, 6.0), nullptr);
        seq.appendChild (noteTree (127, 3.0, 1.0), nullptr);
    });

    ASSERT_EQ (take().getNumNotes(), 5);
    paintPanel();

    // The note of length 0 is hit at its start and moves like any other.
    ASSERT_FLOAT_EQ (xOfBeat (10.0), 361.0f);
    auto* zero = panel().findNoteAt (361, (int) yOfNote (60));
    ASSERT_NE (zero, nullptr);
    setTool (MidiTool::pencil);
    gesture ({ { 361.0f, yOfNote (60) }, { 361.0f, yOfNote (61) } });
    EXPECT_EQ (zero->getNoteNumber(), 61);
    EXPECT_DOUBLE_EQ (zero->getStartBeat(), 10.0);

    // Erasing one of the two identical overlapping notes leaves the other.
    setTool (MidiTool::eraser);
    click ({ xOfBeat (3.0), yOfNote (64) });
    EXPECT_EQ (take().getNumNotes(), 4);
    EXPECT_NE (panel().findNoteAt ((int) xOfBeat (3.0), (int) yOfNote (64)), nullptr);

    // The top key moves no higher.
    setTool (MidiTool::selection);
    gesture ({ { xOfBeat (3.5), yOfNote (127) }, { xOfBeat (3.5), 1.0f } });
    auto* top = panel().findNoteAt ((int) xOfBeat (3.5), (int) yOfNote (127));
    ASSERT_NE (top, nullptr);
    EXPECT_EQ (top->getNoteNumber(), 127);
    paintPanel();
}

TEST_F (MidiNoteEditorPanelTest, AClipOfAMillionNotesOpensFindsAndEditsItsNotes)
{
    constexpr int numNotes = 1000000;

    reloadClipWithNotes ([] (juce::ValueTree& seq)
    {
        // 100 notes a beat over 10,000 beats, on keys 30 .. 89.
        for (int i = 0; i < numNotes; ++i)
            seq.appendChild (noteTree (30 + i % 60, i * 0.01, 0.5), nullptr);
    });

    ASSERT_EQ (take().getNumNotes(), numNotes);

    // Only what the view shows is drawn; the rest is skipped.
    paintPanel();

    auto* hit = panel().findNoteAt ((int) std::ceil (xOfBeat (0.3)), (int) yOfNote (30 + 30 % 60));
    ASSERT_NE (hit, nullptr);
    EXPECT_EQ (hit->getNoteNumber(), 60);

    setTool (MidiTool::eraser);
    click ({ (float) std::ceil (xOfBeat (0.3)), yOfNote (60) });
    EXPECT_EQ (take().getNumNotes(), numNotes - 1);

    edit->getUndoManager().undo();
    EXPECT_EQ (take().getNumNotes(), numNotes);
}

TEST_F (MidiNoteEditorPanelTest, TheEditorReadsInBothColourSchemes)
{
    // A few notes of every colour, one selected, one muted, with the velocity lane open;
    // the pictures are written for a person to look at and probed here.
    track->setMidiVerticalPos (0.25, 0.375);
    auto* sel = addNote (60, 1.0, 2.0, 127);
    for (int i = 0; i < 5; ++i)
        take().addNote (62 + i * 2, 3.0 + i, 1.5, 40 + i * 20, i, nullptr);
    addNote (55, 9.0, 4.0, 90)->setMute (true, nullptr);
    selectNotes ({ sel });
    edit->getViewState().midiVelocityHeight = 0.25f;
    MidiToolStatus::getInstance().showVelocities = true;
    MidiToolStatus::getInstance().notifyPropertyChanged();
    track->height = 302.0;
    list->resized();
    auto& lane = rowOf (*track).getTrackItemHolder();
    strip->setBounds (lane.getLocalBounds());
    track->setMidiVerticalPos (0.25, 0.375);

    auto* lf = LookAndFeelInstances::getInstance();

    for (auto light : { false, true })
    {
        lf->setLightColourScheme (light);
        juce::Image image (juce::Image::ARGB, strip->getWidth(), strip->getHeight(), true);
        {
            juce::Graphics g (image);
            g.fillAll (schemeColours.midiClipBackground);
            strip->paintEntireComponent (g, false);
        }

        const auto file = juce::File::getSpecialLocation (juce::File::tempDirectory)
                              .getChildFile (juce::String ("quorvelle-midi-editor-") + (light ? "light" : "default") + ".png");
        juce::FileOutputStream out (file);
        out.setPosition (0);
        out.truncate();
        juce::PNGImageFormat().writeImageToStream (image, out);

        // The selected note's top rim is the scheme's red.
        const auto rimY = panel().getRowBottom (61);
        const auto rim = image.getPixelAt (juce::roundToInt (xOfBeat (2.0)), rimY);
        EXPECT_LT (std::abs (rim.getRed() - schemeColours.red.getRed()), 12) << (light ? "light" : "default") << " " << rim.toString();
        EXPECT_LT (std::abs (rim.getGreen() - schemeColours.red.getGreen()), 12) << (light ? "light" : "default");
    }

    lf->setLightColourScheme (false);
}
