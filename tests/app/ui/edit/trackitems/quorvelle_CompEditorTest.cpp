// The comp editor over a wave clip that shows its three takes: its rows, drawing a section
// from a take (which makes the first comp), clicks that pick or clear a take, undo, and
// its painting of the parts in use.
#include "quorvelle_TrackItemTestSupport.h"
#include "quorvelle_AudioStripTestSupport.h"

#include <ui/edit/trackitems/AudioStripBase.h>
#include <ui/edit/trackitems/CompEditor.h>
#include <ui/ColourScheme.h>

#include <quorvelle_engine/model/clips/quorvelle_WaveAudioClip.h>
#include <quorvelle_engine/project/quorvelle_ProjectItem.h>

using namespace quorvelle_app_test;
using namespace quorvelle_engine;

class CompEditorTest  : public TrackItemTest
{
protected:
    void SetUp() override
    {
        TrackItemTest::SetUp();
        makeEdit (1, 1200, 400);
        track = audioTracks().getFirst();
        track->height = 120.0;

        juce::ValueTree takes (ModelIds::TAKES);
        juce::File first;

        for (int i = 0; i < 3; ++i)
        {
            const auto f = writeSine (project->getProjectFolder().getChildFile ("take" + juce::String (i + 1) + ".wav"), { 0.2f * (i + 1) }, 4.0);
            auto item = project->createNewItem (f, "wave", "Take " + juce::String (i + 1), {}, ProjectItem::recorded, false);
            ASSERT_NE (item, nullptr);
            juce::ValueTree t (ModelIds::TAKE);
            t.setProperty (ModelIds::mediaId, item->getID().toString(), nullptr);
            takes.appendChild (t, nullptr);

            if (i == 0)
                first = f;
        }

        auto v = newClipState ("wave", "clip", 0.0, 4.0);
        v.appendChild (takes, nullptr);
        track->state.appendChild (v, nullptr);
        clip = dynamic_cast<WaveAudioClip*> (track->getClips().getLast());
        ASSERT_NE (clip, nullptr);
        clip->setSourceItemFile (first);
        ASSERT_TRUE (clip->hasAnyTakes());
        clip->setShowingTakes (true);
        edit->getUndoManager().clearUndoHistory();

        edit->getViewState().setVisibleTimeRange (false, 0.0, 8.0);
        list->resized();
        laneOf (*track).updateClipPositions (true);
        strip = dynamic_cast<AudioStripBase*> (componentIn (laneOf (*track), clip));
        ASSERT_NE (strip, nullptr);
        ASSERT_NE (strip->compEditor, nullptr);
        editor = strip->compEditor.get();

        // Outside an edit window the strip has no window pixels to snap to: the editor
        // shows the clip's 4 s over its width.
        editor->visibleStart = 0.0;
        editor->visibleEnd = 4.0;
        editor->resized();
    }

    int xOf (double t) const    { return juce::roundToInt (t / editor->unitsPerPixel); }
    int yOfRow (int row) const  { const auto r = editor->getRowExtent (row); return (r.getStart() + r.getEnd()) / 2; }

    /** The take that plays at a clip time in the current comp (-1 silence, -2 no comp). */
    int takeAt (double t)
    {
        auto* cm = clip->getCompManager();

        if (! cm->isTakeComp (clip->getCurrentTake()))
            return -2;

        auto section = cm->findSectionAtTime (t);
        return section.isValid() ? (int) section.getProperty (ModelIds::takeIndex, -1) : -1;
    }

    void drag (int row, std::vector<double> times, juce::ModifierKeys mods = {})
    {
        std::vector<juce::Point<float>> points;

        for (auto t : times)
            points.push_back ({ (float) xOf (t), (float) yOfRow (row) });

        const auto down = mods.withFlags (juce::ModifierKeys::leftButtonModifier);
        juce::ModifierKeys::currentModifiers = down;
        editor->mouseDown (mouseEventOn (*editor, points.front(), down));

        for (size_t i = 1; i < points.size(); ++i)
            editor->mouseDrag (mouseEventMoved (*editor, points[i], points.front(), true, down));

        juce::ModifierKeys::currentModifiers = mods;
        editor->mouseUp (mouseEventMoved (*editor, points.back(), points.front(), points.size() > 1, down));
        juce::ModifierKeys::currentModifiers = {};
    }

    AudioTrack* track = nullptr;
    WaveAudioClip* clip = nullptr;
    AudioStripBase* strip = nullptr;
    CompEditor* editor = nullptr;
};

TEST_F (CompEditorTest, TheEditorCoversTheStripWithARowForTheCompAndOnePerTake)
{
    EXPECT_EQ (editor->getBounds(), strip->getLocalBounds());
    EXPECT_EQ (strip->getIndexOfChildComponent (editor), 0);

    // Three takes in 40 pixels: four rows of 10.
    editor->setSize (editor->getWidth(), 40);

    for (auto [y, row] : { std::pair<int, int> { 0, -1 }, { 9, -1 }, { 10, 0 }, { 25, 1 }, { 39, 2 } })
        EXPECT_EQ (editor->getRowAt (y), row) << y;

    for (int r = -1; r < 3; ++r)
        EXPECT_EQ (editor->getRowExtent (r), juce::Range<int> ((r + 1) * 10, (r + 2) * 10)) << r;

    // More takes than pixels still give every row a pixel for the mouse.
    editor->setSize (editor->getWidth(), 2);
    EXPECT_EQ (editor->getRowAt (1), 0);
}

TEST_F (CompEditorTest, DrawingOnATakesRowMakesACompAndClicksPickOrClearTakesWithUndo)
{
    ASSERT_EQ (takeAt (1.0), -2);

    // No comp yet: a drag on take 2's row (row 1) from 1 s to 2.5 s makes a comp whose
    // section from where the drag moved to the mouse plays take 2.
    drag (1, { 1.0, 1.2, 2.5 });
    ASSERT_NE (takeAt (1.0), -2);
    EXPECT_EQ (takeAt (1.5), 1);
    EXPECT_EQ (takeAt (2.4), 1);
    EXPECT_EQ (takeAt (0.5), -1);
    EXPECT_EQ (takeAt (3.0), -1);

    // A click on take 3's row inside that section makes it play take 3.
    newTransaction();
    drag (2, { 1.8 });
    EXPECT_EQ (takeAt (1.8), 2);

    // A shift-click on another take's row changes nothing; on the row of the take it
    // plays, it clears the section.
    newTransaction();
    drag (0, { 1.8 }, juce::ModifierKeys::shiftModifier);
    EXPECT_EQ (takeAt (1.8), 2);
    drag (2, { 1.8 }, juce::ModifierKeys::shiftModifier);
    EXPECT_EQ (takeAt (1.8), -1);

    // Undo brings back the take, then take 2, then no comp at all.
    edit->getUndoManager().undo();
    EXPECT_EQ (takeAt (1.8), 2);
    edit->getUndoManager().undo();
    EXPECT_EQ (takeAt (1.8), 1);
    edit->getUndoManager().undo();
    EXPECT_FALSE (clip->getCompManager()->isTakeComp (clip->getCurrentTake()));

    // A press beyond the takes' end drags nothing.
    newTransaction();
    const auto before = clip->state.getChildWithName (ModelIds::TAKES).createCopy();
    editor->visibleEnd = 8.0;
    editor->resized();
    drag (1, { 5.0, 5.5, 6.0 });
    EXPECT_TRUE (clip->state.getChildWithName (ModelIds::TAKES).isEquivalentTo (before));
}

TEST_F (CompEditorTest, TheCompRowAndTheSectionsInUseAreGreenTheRestRed)
{
    drag (1, { 1.0, 1.2, 2.5 });
    editor->setSize (editor->getWidth(), 80);

    juce::Image image (juce::Image::ARGB, editor->getWidth(), editor->getHeight(), true);
    {
        juce::Graphics g (image);
        editor->paintEntireComponent (g, false);
    }

    const auto green = schemeColours.green.withAlpha ((juce::uint8) 0x99);
    const auto red = schemeColours.red.withAlpha ((juce::uint8) 0x99);

    struct Probe { double t; int row; bool inUse; };
    const Probe probes[] = {
        { 0.5, -1, true }, { 3.5, -1, true },         // the comp row
        { 1.8, 1, true }, { 1.8, 0, false }, { 1.8, 2, false },
        { 0.5, 1, false }, { 3.2, 1, false },
    };

    for (auto& p : probes)
    {
        const auto pixel = image.getPixelAt (xOf (p.t), yOfRow (p.row));
        EXPECT_TRUE (coloursMatch (pixel, p.inUse ? green : red, 8)) << p.t << " s row " << p.row << " " << pixel.toString();
    }
}

TEST_F (CompEditorTest, DrawingRightToLeftMakesTheSectionFromTheMouseToWhereTheDragMoved)
{
    // The first movement makes the comp; the next, leftwards, draws take 1 from the mouse
    // (1.5 s) to where the drag had moved (2.8 s).
    drag (0, { 3.0, 2.8, 1.5 });
    EXPECT_EQ (takeAt (2.0), 0);
    EXPECT_EQ (takeAt (2.7), 0);
    EXPECT_EQ (takeAt (1.2), -1);
    EXPECT_EQ (takeAt (3.0), -1);

    // Undo takes the whole gesture back: no comp.
    edit->getUndoManager().undo();
    EXPECT_FALSE (clip->getCompManager()->isTakeComp (clip->getCurrentTake()));
}
