// The comp editor over the lane of an audio track in a comp group: the header keeps it
// while the track is in a comp, mouse gestures on it edit the comp (one undo step each)
// and the rendered audio follows, what it paints, when it takes the mouse, its menu and
// the timer the editors share.

#include "trackitems/quorvelle_TrackItemTestSupport.h"
#include "trackitems/quorvelle_AudioStripTestSupport.h"
#include "quorvelle_StripWindowTestSupport.h"
#include "../quorvelle_LookAndFeelTestSupport.h"
#include <tests/engine/model/export/quorvelle_RenderTestHelpers.h>

#include <ui/ColourScheme.h>
#include <ui/edit/TrackCompEditor.h>

#include <quorvelle_engine/audio_files/quorvelle_AudioFormatManager.h>
#include <quorvelle_engine/model/clips/quorvelle_WaveAudioClip.h>
#include <quorvelle_engine/model/export/quorvelle_Renderer.h>
#include <quorvelle_engine/model/tracks/quorvelle_TrackCompManager.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>

using namespace quorvelle_app_test;
using namespace quorvelle_engine;
using LaneCompEditor = TrackComponent::CompEditor;

namespace
{
    /** A component that hands its children a selection manager, as an edit tab does. */
    struct SelectionHost  : public juce::Component,
                            public SelectionManager::ComponentWithSelectionManager
    {
        // The host keeps a reference and owns nothing, so the manager has to outlive it.
        // Components below it in the tree can reach the manager through the
        // ComponentWithSelectionManager base.
        explicit SelectionHost (SelectionManager& m) : manager (m) {}
        SelectionManager* getSelectionManager() override   { return &manager; }
        SelectionManager& manager;
    };

    /** Runs the message loop until the condition holds, for at most 5 s. */
    bool runUntil (const std::function<bool()>& condition)
    {
        const auto end = juce::Time::getMillisecondCounter() + 5000;

        // The condition is tested before the first dispatch, so one that already holds returns
        // without running a message. Between tests the loop gets 10 ms turns.
        while (! condition() && juce::Time::getMillisecondCounter() < end)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (10);

        // Tested once more, so a condition that came true in the last turn before the deadline
        // still counts. It can therefore run many times and must not have side effects.
        return condition();
    }

    // Tests build the comp with makeComp, lay out its sections with setSections, act on an editor,
    // often through gesture, and compare the result as text from describe. The two notations
    // differ: setSections takes end times only, while describe gives start and end.
    class TrackCompEditorTest  : public TrackItemTest
    {
    protected:
        void TearDown() override
        {
            // currentModifiers is static and outlives the fixture. A test that stops early at a
            // failed ASSERT would otherwise leave its alt or button state to the next test.
            juce::ModifierKeys::currentModifiers = {};
            TrackItemTest::TearDown();
        }

        /** Three audio tracks, all in comp group 0, the view 100 pixels a second. */
        void makeComp()
        {
            // The tracks are called A, B and C in section strings, after their index 0, 1 and 2.
            // Group number 0 is what the new edit gives its first comp, and the tracks store that
            // number in compGroup.
            makeEdit (3, 1200, 400);
            tracks = audioTracks();
            ASSERT_EQ (edit->getTrackCompManager().addGroup ("takes"), 0);
            comp = edit->getTrackCompManager().getTrackComp (0);

            for (auto* t : tracks)
            {
                t->height = 80.0;
                t->compGroup = 0;
            }

            edit->getViewState().trackCompsVisible = true;
            edit->getViewState().trackCompsEditable = true;
            refreshRows();
            // The lane's width is known only once the rows are laid out, hence the two passes: the
            // first creates the editors, then the view is set to width / 100 seconds and the
            // second pass hands them that range. A lane 900 pixels wide would show 0 to 9 s.
            const int width = editorOf (0).getWidth();
            ASSERT_GT (width, 100);
            edit->getViewState().setVisibleTimeRange (false, 0.0, width / 100.0);
            refreshRows();
            // The pixel positions in the tests below rest on this scale, where one pixel is 0.01
            // s.
            ASSERT_NEAR (editorOf (0).getSecondsPerPixel(), 0.01, 1.0e-12);
        }

        // Setting compGroup does not touch the rows by itself. selectableChanged makes a row read
        // the number again and create, keep, replace or drop its editor.
        void refreshRows()
        {
            list->resized();

            for (auto* t : tracks)
                rowOf (*t).selectableChanged();

            layOut();
        }

        // The reference is good only while the row keeps this editor: after a change of compGroup,
        // the row's next selectableChanged may delete it. Tests that change groups fetch the
        // editor again.
        LaneCompEditor& editorOf (int track)
        {
            auto* e = rowOf (*tracks[track]).getCompEditor();
            EXPECT_NE (e, nullptr);
            return *e;
        }

        /** Lays the comp out: "A:2 -:4 B:6" gives sections ending at 2, 4 and 6 s, for the
            first track, none and the second track.
        */
        void setSections (const juce::String& sections)
        {
            // A null undo manager keeps the removals out of the undo history.
            while (comp->state.getNumChildren() > 0)
                comp->state.removeChild (0, nullptr);

            for (auto& s : juce::StringArray::fromTokens (sections, " ", {}))
            {
                // The letter before the colon picks the track by its distance from 'A', so "B:6"
                // adds a section for tracks[1] ending at 6 s. A section starts where the one
                // before it ends, so the times have to ascend.
                const auto who = s.upToFirstOccurrenceOf (":", false, false);
                comp->addSection (who == "-" ? nullptr : tracks[who[0] - 'A'],
                                  s.fromFirstOccurrenceOf (":", false, false).getDoubleValue());
            }

            // With the history empty, a later canUndo can only mean that the action under test
            // recorded something, which is how the gesture test counts undo steps.
            edit->getUndoManager().clearUndoHistory();
        }

        /** "track:start-end" for every section. */
        juce::String describe() const
        {
            // Sections laid out as "A:2 B:4" read back as "A:0.00-2.00 B:2.00-4.00". Times are
            // rounded to two decimals, which is one pixel at the tests' scale.
            juce::StringArray parts;

            for (auto& r : comp->getSectionRanges())
            {
                // The dash stays for a section whose track ID matches none of the tracks, such as
                // one added with a null track.
                juce::String who = "-";

                for (int i = 0; i < tracks.size(); ++i)
                    if (r.compSection->track == tracks[i]->itemID)
                        who = juce::String::charToString ((juce::juce_wchar) ('A' + i));

                parts.add (who + ":" + juce::String (r.timeRange.getStart(), 2) + "-" + juce::String (r.timeRange.getEnd(), 2));
            }

            return parts.joinIntoString (" ");
        }

        /** A press at x, drags through the xs and a release at the last one. */
        void gesture (LaneCompEditor& e, int x, std::vector<int> drags, juce::ModifierKeys mods = {})
        {
            // The press and the drags carry the left button on top of the given modifiers; the
            // move before them and the release after them carry the modifiers alone.
            const auto down = mods.withFlags (juce::ModifierKeys::leftButtonModifier);
            const juce::Point<float> at ((float) x, 10.0f);
            // The static modifiers are set along with those in the events, because the editor's
            // code may read the live keyboard and button state instead of the event's.
            juce::ModifierKeys::currentModifiers = down;
            // A real pointer hovers before it presses, so the editor gets a move at the press
            // position first and can choose its drag mode there.
            e.mouseMove (mouseEventMoved (e, at, at, false, mods));
            e.mouseDown (mouseEventMoved (e, at, at, false, down));
            int last = x;

            for (int d : drags)
            {
                // The press position goes along with every drag event, so the editor can measure
                // the distance from where the gesture began.
                e.mouseDrag (mouseEventMoved (e, { (float) d, 10.0f }, at, true, down));
                last = d;
            }

            // Read before the release, since mouseUp ends the hold.
            holdingDuringDrag = e.isHoldingPlaybackRebuild();
            juce::ModifierKeys::currentModifiers = mods;
            // The flag is false when there were no drags, which makes this the release of a plain
            // click.
            e.mouseUp (mouseEventMoved (e, { (float) last, 10.0f }, at, ! drags.empty(), mods));
            juce::ModifierKeys::currentModifiers = {};
        }

        juce::Array<AudioTrack*> tracks;
        // Belongs to the edit's comp manager. It is group 0 and must not be used after that group
        // is removed.
        TrackCompManager::TrackComp* comp = nullptr;
        bool holdingDuringDrag = false;
    };
}

//==============================================================================
TEST_F (TrackCompEditorTest, TheHeaderKeepsAnEditorOverTheLaneWhileTheTrackIsInAComp)
{
    makeComp();
    auto& row = rowOf (*tracks[0]);
    auto* editor = row.getCompEditor();
    ASSERT_NE (editor, nullptr);
    // Equal bounds put x 0 of the editor at the left edge of the lane, so a time falls on the same
    // pixel in both.
    EXPECT_EQ (editor->getBounds(), row.getTrackItemHolder().getBounds());
    EXPECT_TRUE (editor->isVisible());
    EXPECT_TRUE (editor->isAlwaysOnTop());
    EXPECT_EQ (&editor->getTrackComp(), comp);

    // It follows the view's range.
    edit->getViewState().setVisibleTimeRange (false, 2.0, 6.0);
    row.updateClipPositions (false);
    EXPECT_DOUBLE_EQ (editor->getViewStart(), 2.0);
    EXPECT_DOUBLE_EQ (editor->getViewEnd(), 6.0);
    EXPECT_NEAR (editor->getSecondsPerPixel(), 4.0 / editor->getWidth(), 1.0e-12);

    // Hidden while comps are not shown.
    edit->getViewState().trackCompsVisible = false;
    // Hiding leaves the component alive, so the same editor pointer can be asked again once comps
    // are shown.
    row.updateNameAndIndent();
    EXPECT_FALSE (editor->isVisible());
    edit->getViewState().trackCompsVisible = true;
    row.updateNameAndIndent();
    EXPECT_TRUE (editor->isVisible());

    // The same group keeps the editor; another group replaces it; none removes it.
    row.selectableChanged();
    EXPECT_EQ (row.getCompEditor(), editor);

    ASSERT_EQ (edit->getTrackCompManager().addGroup ("other"), 1);
    tracks[0]->compGroup = 1;
    row.selectableChanged();
    ASSERT_NE (row.getCompEditor(), nullptr);
    // The comp is compared, not the editor's address: a new editor could be allocated where the
    // deleted one was, which would make a pointer comparison unreliable.
    EXPECT_EQ (&row.getCompEditor()->getTrackComp(), edit->getTrackCompManager().getTrackComp (1));

    // The edit holds groups 0 and 1 at this point, so 5 is out of range. The row has to treat that
    // like no group at all.
    tracks[0]->compGroup = 5;      // names no comp
    row.selectableChanged();
    EXPECT_EQ (row.getCompEditor(), nullptr);

    tracks[0]->compGroup = 0;
    row.selectableChanged();
    EXPECT_NE (row.getCompEditor(), nullptr);

    tracks[0]->compGroup = -1;
    row.selectableChanged();
    EXPECT_EQ (row.getCompEditor(), nullptr);

    // A comp taken out of the edit's list takes its editors with it, also those of tracks
    // whose number now names no comp.
    tracks[0]->compGroup = 1;
    row.selectableChanged();
    ASSERT_NE (row.getCompEditor(), nullptr);
    edit->getUndoManager().beginNewTransaction();
    // Two groups become one, so the 1 still stored in the track is past the end of the list. The
    // editor shown belongs to the other group, and it has to go as well.
    edit->getTrackCompManager().removeGroup (0);
    EXPECT_EQ (tracks[0]->compGroup.get(), 1) << "later comps keep their numbers";
    // No selectableChanged is sent here: the row has to drop the editor by itself, and the message
    // loop is given time for that.
    EXPECT_TRUE (runUntil ([&] { return row.getCompEditor() == nullptr; })) << "the editor of a comp that went stayed";

}

//==============================================================================
namespace
{
    // The sections are in the notation of setSections and the expected result is in that of
    // describe. Empty drags stand for a click.
    struct GestureCase
    {
        const char* name;
        const char* sections;
        int editorTrack;             // 0 A, 1 B
        int pressX;
        std::vector<int> drags;
        bool shift;
        const char* expected;
    };
}

TEST_F (TrackCompEditorTest, MouseGesturesEditTheCompAsOneUndoStepEach)
{
    // Borders land on the pointer's own position: pressed at 201 and released at 300, A's end is
    // at 3.00 s, not 2.99. A body moves by the distance dragged, so 300 to 350 shifts B from 2-4 s
    // to 2.5-4.5 s while C still ends at 6 s. Drawing starts at the first drag, not the press:
    // 300, 310, 320, 500 gives B 3.10-5.00 and splits A around it.
    makeComp();

    // 100 pixels a second: x 200 is 2 s.
    const GestureCase cases[] =
    {
        { "a click takes another track's section", "A:2 B:4", 0, 300, {}, false, "A:0.00-2.00 A:2.00-4.00" },
        { "a shift-click clears the track's own section", "A:2 B:4", 1, 300, {}, true, "A:0.00-2.00" },
        { "a shift-click on another track's section takes it", "A:2 B:4", 0, 300, {}, true, "A:0.00-2.00 A:2.00-4.00" },
        { "a click past the last section changes nothing", "A:2", 1, 500, {}, false, "A:0.00-2.00" },
        { "the end border dragged", "A:2 B:4", 0, 201, { 250, 300 }, false, "A:0.00-3.00 B:3.00-4.00" },
        { "the start border dragged", "A:2 B:4", 1, 201, { 150, 100 }, false, "A:0.00-1.00 B:1.00-4.00" },
        { "a border wins over the body under it", "A:2 B:4", 1, 399, { 450, 500 }, false, "A:0.00-2.00 B:2.00-5.00" },
        { "the body dragged keeps its length", "A:2 B:4 C:6", 1, 300, { 320, 350 }, false, "A:0.00-2.50 B:2.50-4.50 C:4.50-6.00" },
        { "drawing rightwards", "A:8", 1, 300, { 310, 320, 500 }, false, "A:0.00-3.10 B:3.10-5.00 A:5.00-8.00" },
        { "drawing leftwards", "A:8", 1, 500, { 490, 480, 300 }, false, "A:0.00-3.00 B:3.00-4.90 A:4.90-8.00" },
        { "a press at the timeline's start drags nothing", "A:2 B:4", 1, 0, { 100, 300 }, false, "A:0.00-2.00 B:2.00-4.00" },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        setSections (c.sections);
        const auto before = describe();

        gesture (editorOf (c.editorTrack), c.pressX, c.drags, c.shift ? juce::ModifierKeys::shiftModifier : 0);
        EXPECT_EQ (describe(), c.expected);
        EXPECT_FALSE (editorOf (c.editorTrack).isHoldingPlaybackRebuild()) << "the release lets the graph rebuild";

        // Clicks are left out because they have no drag to hold the rebuild for, and the press at
        // x 0 because it starts no drag.
        if (! c.drags.empty() && c.pressX > 0)
        {
            EXPECT_TRUE (holdingDuringDrag) << "the playback graph waits while the drag lasts";
        }

        // Cases that leave the comp as it was record nothing to undo. For the others a single undo
        // has to bring back the whole layout and leave the history empty.
        if (before != c.expected)
        {
            ASSERT_TRUE (edit->getUndoManager().canUndo());
            edit->getUndoManager().undo();
            EXPECT_EQ (describe(), before) << "after undo";
            EXPECT_FALSE (edit->getUndoManager().canUndo()) << "the gesture was more than one undo step";
        }
    }
}

TEST_F (TrackCompEditorTest, TheHoverTestPicksBordersBodiesAndEmptyStretches)
{
    makeComp();
    // The sections are 0 for A up to 2 s, 1 for B from 2 to 4 s and 2 for A up to 6 s. As only
    // ends are stored, B's start is the end of section 0, and that is the section the hover test
    // names for it.
    setSections ("A:2 B:4 A:6");
    auto& e = editorOf (1);

    // A section of -1 stands for none, which the editor reports as a null pointer.
    struct Case { int x; int mode; int section; };
    const Case cases[] =
    {
        { 197, LaneCompEditor::aboutToDraw, -1 },        // 3 pixels left of B's start: too far
        { 199, LaneCompEditor::movingStartEdge, 0 },      // B's start, answered as A's end
        { 202, LaneCompEditor::movingStartEdge, 0 },      // 2 pixels right of it
        { 300, LaneCompEditor::movingSection, 1 },
        { 399, LaneCompEditor::movingEndEdge, 1 },
        { 450, LaneCompEditor::aboutToDraw, -1 },         // the other track's section
        { 900, LaneCompEditor::aboutToDraw, -1 },         // past the comp
    };

    for (auto& c : cases)
    {
        e.updateDragMode (c.x);
        EXPECT_EQ (e.getDragMode(), c.mode) << c.x;
        EXPECT_EQ (e.getHoveredSection(), c.section < 0 ? nullptr : comp->getSection (c.section)) << c.x;
    }

    // A section deleted under the mouse is hovered no more.
    e.updateDragMode (300);
    edit->getUndoManager().beginNewTransaction();
    // updateDragMode is not called again after the removal, so the editor must not hand out the
    // section it found at x 300 earlier.
    comp->state.removeChild (comp->getSection (1)->state, &edit->getUndoManager());
    EXPECT_EQ (e.getHoveredSection(), nullptr);
}

TEST_F (TrackCompEditorTest, MovingABorderChangesWhichTakeTheRenderPlays)
{
    makeComp();

    // Track A plays a quiet sine, track B a loud one, both from 0 to 4 s.
    const float peaks[] = { 0.2f, 0.6f };

    // Only A and B get clips; the third track stays silent and is in no section here.
    for (int i = 0; i < 2; ++i)
    {
        const auto f = writeSine (temp.folder.getChildFile ("take" + juce::String (i) + ".wav"), { peaks[i], peaks[i] }, 4.0);
        ASSERT_TRUE (f.existsAsFile());
        auto* clip = dynamic_cast<WaveAudioClip*> (insertNewClip (*tracks[i], { 0.0, 4.0 }, TrackItem::Type::wave, nullptr));
        ASSERT_NE (clip, nullptr);
        clip->setSourceItemFile (f);
    }

    setSections ("A:1 B:3");
    // A 20 ms crossfade stays well clear of the measured stretch, which begins and ends 0.2 s from
    // the borders at 1 and 2 s. A much longer one would mix both takes into the level.
    UserSettings::getInstance().setValue ("compCrossfadeMs", 20);

    const auto render = [&]
    {
        const auto dest = temp.folder.getChildFile ("comp.wav");
        quorvelle_test::renderEditToWav (*edit, dest, { 0.0, 3.0 }, 44100.0, 32, 256);

        juce::AudioFormatManager formats;
        formats.registerBasicFormats();
        std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (dest));
        juce::AudioBuffer<float> b (2, 3 * 44100);
        // If no reader can be made, the buffer stays silent and the level is 0, which fails the
        // comparisons with 0.2 and 0.6 instead of passing on leftover memory.
        b.clear();

        if (reader != nullptr)
            reader->read (&b, 0, b.getNumSamples(), 0, true, true);

        // The level between 1.2 and 1.8 s.
        return b.getMagnitude (0, (int) (1.2 * 44100), (int) (0.6 * 44100));
    };

    EXPECT_NEAR (render(), 0.6f, 0.02f) << "B plays from 1 s";

    // A's end border dragged from 1 s to 2 s: A now plays there.
    gesture (editorOf (0), 101, { 150, 200 });
    // The layout is checked before the second render, so a gesture that missed the border at x 100
    // shows up here and not as a wrong level.
    ASSERT_EQ (describe(), "A:0.00-2.00 B:2.00-3.00");
    EXPECT_NEAR (render(), 0.2f, 0.02f) << "A plays until 2 s";

    edit->getUndoManager().undo();
    EXPECT_NEAR (render(), 0.6f, 0.02f) << "undo gives the stretch back to B";
}

//==============================================================================
namespace
{
    // The editor painted is A's with sections "A:2 B:4", so x 100 (1 s) lies in the heard part and
    // x 300 (3 s) in the dimmed one. An alpha of 0x99 is 153, or 0.6 of 255, and 0x4c is 76, or
    // 0.3.
    struct PaintCase
    {
        const char* name;
        bool editable, alt;
        juce::uint32 excludedColour;
        int x;
        juce::uint32 expected;     // ARGB over a transparent image
    };
}

TEST_F (TrackCompEditorTest, PaintsTheTracksSectionsAndDimsTheRest)
{
    makeComp();
    setSections ("A:2 B:4");
    auto& e = editorOf (0);

    const PaintCase cases[] =
    {
        { "heard part, editable",       true,  false, 0xffff0000, 100, 0x9941d980 },    // green: palette 3 at 0.6
        { "dimmed part, editable",      true,  false, 0xffff0000, 300, 0x99ff4c4c },    // red: palette 0
        { "heard part with alt",        true,  true,  0xffff0000, 100, 0x4c41d980 },    // alpha 0.3
        { "dimmed part with alt",       true,  true,  0xffff0000, 300, 0x4cff4c4c },
        { "a hue past the palette",     true,  false, 0xffff0050, 300, 0x99ffffff },    // hue 0.95 rounds to 9: white
        { "heard part, not editable",   false, false, 0xffff0000, 100, 0x00000000 },
        { "dimmed part, not editable",  false, false, 0xffff0000, 300, 0x99000000 },
    };

    const auto paintEditor = [&]
    {
        // The image starts fully transparent, so the alpha read back is what the editor itself
        // painted.
        juce::Image image (juce::Image::ARGB, e.getWidth(), e.getHeight(), true);
        juce::Graphics g (image);
        e.paint (g);
        return image;
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        edit->getViewState().trackCompsEditable = c.editable;
        juce::ModifierKeys::currentModifiers = c.alt ? juce::ModifierKeys::altModifier : 0;
        comp->excludedColour = juce::Colour (c.excludedColour);

        const auto p = paintEditor().getPixelAt (c.x, e.getHeight() / 2);
        const auto expected = juce::Colour (c.expected);
        // ARGB pixels are stored multiplied by their alpha. At alpha 76 one stored step is more
        // than three steps of the colour read back, so exact equality cannot be asked for.
        EXPECT_NEAR (p.getAlpha(), expected.getAlpha(), 2);

        // A fully transparent pixel has no colour to compare.
        if (expected.getAlpha() > 0)
        {
            EXPECT_NEAR (p.getRed(), expected.getRed(), 3);
            EXPECT_NEAR (p.getGreen(), expected.getGreen(), 3);
            EXPECT_NEAR (p.getBlue(), expected.getBlue(), 3);
        }
    }

    juce::ModifierKeys::currentModifiers = {};

    // While editable, the borders of the heard part are drawn in the scheme's light
    // colour, straddling the border pixel on each side; not while only shown.

    comp->excludedColour = juce::Colour (0xffff0000);
    const int y = e.getHeight() / 2;

    for (bool editable : { true, false })
    {
        edit->getViewState().trackCompsEditable = editable;
        const auto image = paintEditor();
        // The border at 2 s lies between pixels 199 and 200. Each is compared with a plain pixel
        // on its own side, so the different fills of the two parts do not count as a line.
        const int lineInside = colourDistance (image.getPixelAt (199, y), image.getPixelAt (100, y));
        const int lineOutside = colourDistance (image.getPixelAt (200, y), image.getPixelAt (300, y));

        if (editable)
        {
            EXPECT_GT (lineInside, 20);
            EXPECT_GT (lineOutside, 20);
        }
        else
        {
            EXPECT_EQ (lineInside, 0);
            EXPECT_EQ (lineOutside, 0);
        }
    }
}

TEST_F (TrackCompEditorTest, NothingIsDimmedBeforeTheTimelineStarts)
{
    makeComp();
    setSections ("A:2 B:4");
    auto& e = editorOf (1);
    // The view starts at -1 s and keeps 100 pixels a second, which puts 0 s at x 100. So x 50 is
    // -0.5 s and x 150 is 0.5 s.
    e.setViewRange (-1.0, e.getWidth() / 100.0 - 1.0);

    juce::Image image (juce::Image::ARGB, e.getWidth(), e.getHeight(), true);
    {
        // The inner scope ends the Graphics object before the pixels are read.
        juce::Graphics g (image);
        e.paint (g);
    }

    const int y = e.getHeight() / 2;
    EXPECT_EQ (image.getPixelAt (50, y).getAlpha(), 0) << "before 0 s";
    EXPECT_GT (image.getPixelAt (150, y).getAlpha(), 0) << "A's part, dimmed for B";
}

//==============================================================================
TEST_F (TrackCompEditorTest, TakesTheMouseOnlyWhileCompsAreEditableAndAltIsUp)
{
    makeComp();
    auto& e = editorOf (0);

    // Outside an edit window it takes no clicks.
    EXPECT_FALSE (e.hitTest (10, 10));

    StripWindow window (*edit, edit->getViewState(), edit->getTransportControl(), selection.get());
    // Moving the list into the strip window is the only change since the refused hit test above;
    // the editor is the same one, now with an edit window among its parents.
    window.addAndMakeVisible (*list);

    struct Case { bool editable, alt, takes; };
    const Case cases[] = { { true, false, true }, { true, true, false }, { false, false, false }, { false, true, false } };

    for (auto& c : cases)
    {
        edit->getViewState().trackCompsEditable = c.editable;
        juce::ModifierKeys::currentModifiers = c.alt ? juce::ModifierKeys::altModifier : 0;
        EXPECT_EQ (e.hitTest (10, 10), c.takes) << c.editable << c.alt;
    }

    juce::ModifierKeys::currentModifiers = {};
    // The list belongs to the fixture and the window to this test, so the list is taken out before
    // the window is destroyed.
    window.removeChildComponent (list.get());
}

TEST_F (TrackCompEditorTest, ItsMenuSelectsTheCompToShowItsProperties)
{
    makeComp();
    setSections ("A:2 B:4");
    SelectionHost host (*selection);
    host.addAndMakeVisible (*list);
    // Another object is selected first, so finding the comp selected afterwards proves that the
    // menu did it.
    selection->select (tracks[1], false);

    auto& e = editorOf (0);
    // The answer has to be queued before the press, because mouseDown is what opens the menu.
    responder.menuAnswers.push_back (1);
    const auto mods = juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier);
    const juce::Point<float> at (300.0f, 10.0f);
    e.mouseDown (mouseEventMoved (e, at, at, false, mods));
    e.mouseUp (mouseEventMoved (e, at, at, false, mods));

    ASSERT_EQ (responder.menusShown.size(), 1u);
    EXPECT_EQ (responder.menusShown[0].joinIntoString ("|"), "Show comp properties");
    ASSERT_EQ (selection->getNumObjectsSelected(), 1);
    EXPECT_EQ (selection->getSelectedObject (0), comp);
    EXPECT_EQ (describe(), "A:0.00-2.00 B:2.00-4.00") << "the menu click edits nothing";

    // Dismissed, the menu leaves the selection alone.
    selection->select (tracks[1], false);
    // The one queued answer was used up by the first menu, so this one closes without a choice.
    e.mouseDown (mouseEventMoved (e, at, at, false, mods));
    EXPECT_EQ (selection->getSelectedObject (0), tracks[1]);

    host.removeChildComponent (list.get());
}

TEST_F (TrackCompEditorTest, TheEditorsShareOneTimerThatLivesWithThem)
{
    // The list is static, so this also requires that editors of earlier tests in the process are
    // gone.
    EXPECT_EQ (LaneCompEditor::getEditorList(), nullptr);
    makeComp();

    auto* shared = LaneCompEditor::getEditorList();
    ASSERT_NE (shared, nullptr);
    EXPECT_EQ (shared->getNumEditors(), 3);

    tracks[0]->compGroup = -1;
    rowOf (*tracks[0]).selectableChanged();
    // Losing one editor keeps the same list object as long as others remain.
    EXPECT_EQ (LaneCompEditor::getEditorList(), shared);
    EXPECT_EQ (shared->getNumEditors(), 2);

    for (auto* t : tracks)
    {
        t->compGroup = -1;
        rowOf (*t).selectableChanged();
    }

    // The last editor to go takes the shared list with it. The first track was already out of the
    // comp, so the loop's pass over it changes nothing.
    EXPECT_EQ (LaneCompEditor::getEditorList(), nullptr);
}
