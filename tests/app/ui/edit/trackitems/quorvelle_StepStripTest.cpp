// Step strips on a real lane: the rows, header, footer and velocity area for each height,
// the sections over the times they cover (repeats included), cell painting with the mouse
// and undo, the pattern menu, the velocity/gate editor, the shared view state, and a
// hostile pattern that must stay bounded.
#include "quorvelle_TrackItemTestSupport.h"

#include <ui/edit/trackitems/StepStrip.h>
#include <commands/AcceleratorScriptActions.h>
#include <ui/ColourScheme.h>

#include <quorvelle_engine/model/automation/quorvelle_TempoSequence.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>

using namespace quorvelle_app_test;
using namespace quorvelle_engine;

namespace
{
    using Variation = StepStrip::VariationComponent;

    float stepBrightness (juce::Colour c)     { return c.getPerceivedBrightness(); }
    using Editor = StepStrip::VariationComponent::VelocityGateEditor;

    /** A press, the drags through the points and the release, on one component. */
    void dragThrough (juce::Component& c, std::vector<juce::Point<float>> points, juce::ModifierKeys mods = {})
    {
        const auto down = mods.withFlags (juce::ModifierKeys::leftButtonModifier);
        juce::ModifierKeys::currentModifiers = down;
        c.mouseDown (mouseEventOn (c, points.front(), down));

        for (size_t i = 1; i < points.size(); ++i)
            c.mouseDrag (mouseEventMoved (c, points[i], points.front(), true, down));

        juce::ModifierKeys::currentModifiers = mods;
        c.mouseUp (mouseEventMoved (c, points.back(), points.front(), points.size() > 1, down));
        juce::ModifierKeys::currentModifiers = {};
    }
}

class StepStripTest  : public TrackItemTest
{
protected:
    void SetUp() override
    {
        TrackItemTest::SetUp();
        makeEdit (1, 1200, 600);
        track = audioTracks().getFirst();
        track->height = 250.0;

        // Taken after the test's own user settings exist, given back before they go.
        updater = std::make_unique<juce::SharedResourcePointer<StripEditorUpdater>>();
    }

    void TearDown() override
    {
        list.reset();
        purge();
        updater.reset();
        TrackItemTest::TearDown();
    }

    /** A step clip over the range (the default drum kit: eight channels, one pattern of
        16 quarter-beat steps), cut down to the given number of channels.
    */
    StepClip& addStepClip (double start, double end, int numChannels = 3)
    {
        auto* c = dynamic_cast<StepClip*> (insertNewClip (*track, { start, end }, TrackItem::Type::step, nullptr));
        EXPECT_NE (c, nullptr);

        while (c->getChannels().size() > numChannels)
            c->removeChannel (c->getChannels().size() - 1);

        edit->getUndoManager().clearUndoHistory();
        return *c;
    }

    /** Lays the lane out over 0 .. viewEnd s and gives the clip's strip. */
    StepStrip* stripFor (StepClip& clip, double viewEnd = 20.0)
    {
        edit->getViewState().setVisibleTimeRange (false, 0.0, viewEnd);
        list->resized();
        laneOf (*track).updateClipPositions (true);
        return dynamic_cast<StepStrip*> (componentIn (laneOf (*track), &clip));
    }

    /** The middle of a cell in the section's coordinates. */
    static juce::Point<float> cellCentre (Variation& v, int channel, int step)
    {
        const auto edges = v.getStepEdges (step);
        const auto row = v.owner.getRowRange (channel);
        return { (edges.getStart() + edges.getEnd()) / 2.0f, (row.getStart() + row.getEnd()) / 2.0f };
    }

    AudioTrack* track = nullptr;
    std::unique_ptr<juce::SharedResourcePointer<StripEditorUpdater>> updater;
    StripEditorUpdater& state()     { return **updater; }
};

//==============================================================================
TEST_F (StepStripTest, TheRowsHeaderFooterAndVelocityAreaFollowTheStripsHeightAndSelection)
{
    auto& clip = addStepClip (0.0, 4.0);
    auto* strip = stripFor (clip);
    ASSERT_NE (strip, nullptr);

    struct Case { int height; bool selected, velocityShown; int header, velocity; std::vector<int> rows; };
    const Case cases[] = {
        // Not tall: no footer, a header only while selected; 10 pixels give rows 3, 6, 10.
        { 28, true, false, 18, 0, { 3, 6, 10 } },
        { 59, false, true, 0, 0, { 19, 39, 59 } },
        { 59, true, false, 18, 0, { 13, 27, 41 } },
        // Tall: header and footer of 18; the velocity area needs 180 pixels.
        { 60, false, false, 18, 0, { 8, 16, 24 } },
        { 179, false, true, 18, 0, { 47, 95, 143 } },
        { 180, false, true, 18, 72, { 24, 48, 72 } },
        { 300, false, false, 18, 0, { 88, 176, 264 } },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.height);
        state().stepVelocityVisible = c.velocityShown;

        if (c.selected)
            selection->select (&clip, false);
        else
            selection->deselectAll();

        strip->changeListenerCallback (selection.get());
        strip->setSize (strip->getWidth(), c.height);

        EXPECT_EQ (strip->getHeaderOffset(), c.header);
        EXPECT_EQ (strip->getVelocityAreaHeight(), c.velocity);
        EXPECT_EQ (std::vector<int> (strip->rowBottoms.begin(), strip->rowBottoms.end()), c.rows);

        ASSERT_EQ (strip->variations.size(), 2);
        auto* v = strip->variations[0];
        EXPECT_EQ (v->getY(), c.header);
        EXPECT_EQ (v->getHeight(), c.height - c.header);
        EXPECT_EQ (v->footer != nullptr, c.height >= 60);
        EXPECT_EQ (v->velocityGateEditor != nullptr, c.velocity > 0);

        if (v->velocityGateEditor != nullptr)
        {
            // The editor sits on the footer, as high as the velocity area share of the section.
            const int e = v->getHeight() - 18;
            EXPECT_EQ (v->velocityGateEditor->getBottom(), e);
            EXPECT_EQ (v->velocityGateEditor->getHeight(), juce::roundToInt (e * 0.5));
        }
    }
}

TEST_F (StepStripTest, SectionsLieOverTheirTimesAndRepeatTheLastPatternOrTheWholeSequence)
{
    // 120 bpm: a pattern of 16 quarter-beat steps lasts 2 s, so 8 s hold four sections.
    auto& clip = addStepClip (2.0, 10.0);
    clip.insertNewPattern (-1);
    clip.state.setProperty (ModelIds::sequence, "0,1", nullptr);
    auto* strip = stripFor (clip);
    ASSERT_NE (strip, nullptr);

    const double pixelsPerSecond = strip->getWidth() / (strip->rightEdgeTime - strip->leftEdgeTime);
    EXPECT_NEAR (pixelsPerSecond, laneOf (*track).getWidth() / 20.0, 1e-9);

    struct Case { bool repeatWhole; int patterns[4]; };
    const Case cases[] = { { false, { 0, 1, 1, 1 } }, { true, { 0, 1, 0, 1 } } };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.repeatWhole);
        clip.repeatSequence = c.repeatWhole;
        strip->rebuildSections();
        ASSERT_EQ (strip->variations.size(), 4);

        for (int i = 0; i < 4; ++i)
        {
            auto* v = strip->variations[i];
            EXPECT_EQ (v->patternInstance->patternIndex, c.patterns[i]) << i;
            EXPECT_EQ (v->isRepeat, i >= 2) << i;
            EXPECT_NEAR (v->getX(), i * 2.0 * pixelsPerSecond, 1.5) << i;
            EXPECT_NEAR (v->getWidth(), 2.0 * pixelsPerSecond, 1.0) << i;

            // Step j ends (j + 1) / 8 s after the section's start.
            ASSERT_EQ (v->stepEnds.size(), 16);

            for (int j = 0; j < 16; j += 5)
                EXPECT_NEAR (v->stepEnds[j], (j + 1) * 0.125 * pixelsPerSecond, 0.01) << i << " step " << j;

            // Repeats leave the mouse to the strip and carry no footer.
            EXPECT_EQ (v->hitTest (5, 5), ! v->isRepeat);
            EXPECT_EQ (v->footer != nullptr, ! v->isRepeat);
        }
    }

    // Unchanged sections are kept when the strip rebuilds.
    auto* first = strip->variations[0];
    strip->rebuildSections();
    EXPECT_EQ (strip->variations[0], first);
}

TEST_F (StepStripTest, ClicksAndDragsPaintOneValueOverTheCellsTheyCrossAndUndoRestoresThem)
{
    auto& clip = addStepClip (0.0, 4.0);
    auto* strip = stripFor (clip);
    ASSERT_NE (strip, nullptr);
    auto& v = *strip->variations[0];

    struct Case
    {
        const char* what;
        juce::ModifierKeys mods;
        std::vector<int> onBefore;      // steps of channel 1 on before the gesture
        std::vector<int> path;          // steps the gesture crosses, from the press
        std::vector<int> onAfter;
    };

    const Case cases[] = {
        { "a plain press on an empty cell switches on every cell crossed", {}, {}, { 2, 3, 4, 5, 4, 3 }, { 2, 3, 4, 5 } },
        { "a plain press on a cell that is on switches off", {}, { 2, 3, 4, 7 }, { 3, 4, 5, 6, 7 }, { 2 } },
        { "shift clears", juce::ModifierKeys::shiftModifier, { 1, 2, 3 }, { 1, 2, 5 }, { 3 } },
        { "ctrl fills", juce::ModifierKeys::ctrlModifier, { 1, 2 }, { 1, 2, 3 }, { 1, 2, 3 } },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto pattern = clip.getPatterns()[0];
        pattern.setChannelSteps (1, {});

        for (int s : c.onBefore)
            pattern.setStep (1, s, true);

        newTransaction();

        std::vector<juce::Point<float>> points;

        for (int s : c.path)
            points.push_back (cellCentre (v, 1, s));

        dragThrough (v, points, c.mods);

        juce::BigInteger expected;

        for (int s : c.onAfter)
            expected.setBit (s);

        EXPECT_EQ (clip.getPatterns()[0].getChannelSteps (1), expected);
        EXPECT_TRUE (clip.getPatterns()[0].getChannelSteps (0).isZero());
        EXPECT_TRUE (clip.getPatterns()[0].getChannelSteps (2).isZero());

        // The section is selected by the press, and the whole gesture is one undo step.
        EXPECT_TRUE (selection->isSelected (v.patternInstance.get()));
        edit->getUndoManager().undo();
        juce::BigInteger before;

        for (int s : c.onBefore)
            before.setBit (s);

        EXPECT_EQ (clip.getPatterns()[0].getChannelSteps (1), before);
    }

    // A press beyond the last row or step changes nothing.
    juce::StringArray before;

    for (int k = 0; k < 3; ++k)
        before.add (clip.getPatterns()[0].getChannelSteps (k).toString (2));

    strip->setSize (strip->getWidth() + 100, strip->getHeight());
    dragThrough (v, { { v.stepEnds.getLast() + 30.0f, 30.0f } });
    dragThrough (v, { { 5.0f, (float) strip->rowBottoms.getLast() + 5.0f } });

    for (int k = 0; k < 3; ++k)
        EXPECT_EQ (clip.getPatterns()[0].getChannelSteps (k).toString (2), before[k]) << k;
}

TEST_F (StepStripTest, TheGridDrawsTheCellsThatAreOnAndTheClipPlaysThem)
{
    auto& clip = addStepClip (0.0, 2.0);
    auto* strip = stripFor (clip);
    ASSERT_NE (strip, nullptr);
    auto& v = *strip->variations[0];

    // Channel 0 on steps 0 and 8, channel 2 on step 4, drawn with the mouse.
    for (auto cell : { std::pair<int, int> { 0, 0 }, { 0, 8 }, { 2, 4 } })
        dragThrough (v, { cellCentre (v, cell.first, cell.second) });

    juce::Image image (juce::Image::ARGB, strip->getWidth(), strip->getHeight(), true);
    {
        juce::Graphics g (image);
        g.fillAll (juce::Colour (0xff404040));
        strip->paintEntireComponent (g, false);
    }

    // Cells that are on are drawn in the contrast colour at 0xb3 over the lane: compared
    // with the middle of step 15 of the same row, which is off.
    for (int k = 0; k < 3; ++k)
    {
        const auto offPoint = cellCentre (v, k, 15) + v.getPosition().toFloat();
        const auto off = image.getPixelAt ((int) offPoint.x, (int) offPoint.y);

        for (int s = 0; s < 15; ++s)
        {
            const auto p = cellCentre (v, k, s) + v.getPosition().toFloat();
            const bool on = (k == 0 && (s == 0 || s == 8)) || (k == 2 && s == 4);
            const auto pixel = image.getPixelAt ((int) p.x, (int) p.y);
            EXPECT_EQ (! coloursMatch (pixel, off, 30), on) << "channel " << k << " step " << s << " " << pixel.toString();

            // Drawn towards the contrast colour: lighter on a dark scheme.
            if (on)
            {
                EXPECT_GT (stepBrightness (pixel), stepBrightness (off) + 0.1f) << pixel.toString() << " " << off.toString();
            }
        }
    }

    // The clip plays what the grid shows: notes at the drawn steps (a quarter beat is
    // 0.125 s at 120 bpm), on the channels' notes.
    juce::MidiMessageSequence sequence;
    clip.generateMidiSequence (sequence, true);
    juce::Array<std::pair<int, double>> ons;

    for (auto* e : sequence)
        if (e->message.isNoteOn())
            ons.add ({ e->message.getNoteNumber(), e->message.getTimeStamp() });

    const int note0 = clip.getChannels()[0]->note.get(), note2 = clip.getChannels()[2]->note.get();
    const std::vector<std::pair<int, double>> expected { { note0, 0.0 }, { note2, 0.5 }, { note0, 1.0 } };
    ASSERT_EQ ((size_t) ons.size(), expected.size());

    for (int i = 0; i < ons.size(); ++i)
    {
        EXPECT_EQ (ons[i].first, expected[(size_t) i].first) << i;
        EXPECT_NEAR (ons[i].second, expected[(size_t) i].second, 1e-9) << i;
    }
}

TEST_F (StepStripTest, RepaintingPartOfTheGridDrawsWhatTheWholeStripDrawsThere)
{
    // A section selected by its cell clicks, and the velocity area shown: the parts that
    // paint unclipped (footer, editor) are painted only when what is repainted reaches them.
    state().stepVelocityVisible = true;
    auto& clip = addStepClip (0.0, 2.0);
    auto* strip = stripFor (clip);
    ASSERT_NE (strip, nullptr);
    auto& v = *strip->variations[0];

    for (auto cell : { std::pair<int, int> { 0, 1 }, { 0, 2 }, { 1, 5 } })
        dragThrough (v, { cellCentre (v, cell.first, cell.second) });

    ASSERT_TRUE (quorvelle_test::pumpUntil ([&] { return v.isSelectedSection; }));
    ASSERT_NE (v.footer, nullptr);
    ASSERT_NE (v.velocityGateEditor, nullptr);

    const juce::Colour lane (0xff404040);
    const auto paintWithin = [&] (juce::Rectangle<int> clipArea)
    {
        juce::Image image (juce::Image::ARGB, strip->getWidth(), strip->getHeight(), true);
        juce::Graphics g (image);
        g.reduceClipRegion (clipArea);
        g.fillAll (lane);
        strip->paintEntireComponent (g, false);
        return image;
    };

    // The top rows of the first steps, as a bubble or a tooltip going away has them
    // repainted: they look as they do when the whole strip is painted.
    const auto whole = paintWithin (strip->getLocalBounds());
    const auto rows = v.getBoundsInParent().withHeight (strip->rowBottoms[1] + strip->getHeaderOffset())
                                          .withTrimmedTop (strip->getHeaderOffset())
                                          .withWidth (v.getWidth() / 2);
    const auto part = paintWithin (rows);
    int differing = 0;

    for (int y = rows.getY(); y < rows.getBottom(); ++y)
        for (int x = rows.getX(); x < rows.getRight(); ++x)
            if (! coloursMatch (whole.getPixelAt (x, y), part.getPixelAt (x, y), 2))
                ++differing;

    EXPECT_EQ (differing, 0) << "of " << rows.getWidth() * rows.getHeight() << " pixels in " << rows.toString();

    // The footer's fill stays in the footer: the grid above it shows the lane between cells.
    const auto offCell = cellCentre (v, 1, 0) + v.getPosition().toFloat();
    EXPECT_LT (colourDistance (whole.getPixelAt ((int) offCell.x, (int) offCell.y), lane), 60)
        << whole.getPixelAt ((int) offCell.x, (int) offCell.y).toString();
}

TEST_F (StepStripTest, ThePatternMenuChangesTheSectionsAndUndoRestoresThem)
{
    auto& clip = addStepClip (0.0, 4.0);
    clip.insertNewPattern (-1);
    clip.state.setProperty (ModelIds::sequence, "0", nullptr);
    edit->getUndoManager().clearUndoHistory();
    auto* strip = stripFor (clip);
    ASSERT_NE (strip, nullptr);

    auto sequence = [&] { return clip.state[ModelIds::sequence].toString(); };

    struct Case { int item; juce::String sequenceAfter; int numPatternsAfter; };
    const Case cases[] = {
        { 11, "1", 2 },           // "Pattern 2"
        { 5, "0,0", 2 },          // "Insert duplicate section"
        { 6, "0,0", 2 },          // "Append duplicate section"
        { 1, "2", 3 },            // "New pattern"
        { 2, "2", 3 },            // "Copy to new pattern"
        { 7, "0", 2 },            // "Remove section" of the only section changes nothing
        { 0, "0", 2 },            // dismissed
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.item);
        strip->changeListenerCallback (&clip);
        newTransaction();
        responder.menuAnswers.push_back (c.item);
        responder.menusShown.clear();

        auto& v = *strip->variations[0];
        const juce::ModifierKeys right (juce::ModifierKeys::rightButtonModifier);
        v.mouseDown (mouseEventOn (v, { 5.0f, 5.0f }, right));

        ASSERT_EQ (responder.menusShown.size(), 1u);
        const auto& texts = responder.menusShown.front();
        EXPECT_EQ (texts[0], "New pattern");
        EXPECT_TRUE (texts.contains ("Pattern 2"));
        EXPECT_EQ (sequence(), c.sequenceAfter);
        EXPECT_EQ (clip.getPatterns().size(), c.numPatternsAfter);

        edit->getUndoManager().undo();
        EXPECT_EQ (sequence(), "0");
        EXPECT_EQ (clip.getPatterns().size(), 2);
    }

    // "Pattern 2" with the footer: the first click selects, the second opens the menu;
    // the footer then shows 2.
    strip->changeListenerCallback (&clip);
    selection->deselectAll();
    strip->changeListenerCallback (selection.get());
    strip->setSize (strip->getWidth(), 200);
    auto* footer = strip->variations[0]->footer.get();
    ASSERT_NE (footer, nullptr);
    responder.menusShown.clear();
    clickOn (*footer, { 5.0f, 5.0f });
    strip->changeListenerCallback (selection.get());
    EXPECT_TRUE (responder.menusShown.empty());
    responder.menuAnswers.push_back (11);
    footer = strip->variations[0]->footer.get();   // the selection's change made the rows again
    ASSERT_NE (footer, nullptr);
    clickOn (*footer, { 5.0f, 5.0f });
    EXPECT_EQ (responder.menusShown.size(), 1u);
    EXPECT_EQ (sequence(), "1");
    strip->changeListenerCallback (&clip);
    EXPECT_EQ (strip->variations[0]->patternInstance->patternIndex, 1);

    // "Clear all notes" empties the section's pattern, one undo step.
    clip.getPatterns()[1].setStep (0, 3, true);
    newTransaction();
    responder.menuAnswers.push_back (3);
    strip->variations[0]->mouseDown (mouseEventOn (*strip->variations[0], { 5.0f, 5.0f },
                                                   juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier)));
    EXPECT_FALSE (clip.getPatterns()[1].getChannelSteps (0)[3]);
    edit->getUndoManager().undo();
    EXPECT_TRUE (clip.getPatterns()[1].getChannelSteps (0)[3]);
}

TEST_F (StepStripTest, ThePatternMenuWaitsForItsAnswerAtTheMouseOrTheFooterAndASectionGoneMeanwhileIsLeftAlone)
{
    auto& clip = addStepClip (0.0, 4.0);
    clip.insertNewPattern (-1);
    clip.state.setProperty (ModelIds::sequence, "0", nullptr);
    edit->getUndoManager().clearUndoHistory();
    auto* strip = stripFor (clip);
    ASSERT_NE (strip, nullptr);
    strip->setSize (strip->getWidth(), 200);
    auto sequence = [&] { return clip.state[ModelIds::sequence].toString(); };
    const juce::ModifierKeys right (juce::ModifierKeys::rightButtonModifier);

    // A right click on the cells: the menu opens at the mouse and nothing changes until
    // it is answered.
    auto& v = *strip->variations[0];
    v.mouseDown (mouseEventOn (v, { 5.0f, 5.0f }, right));
    ASSERT_EQ (responder.asyncMenus.size(), 1u);
    EXPECT_EQ (responder.asyncMenus[0].options.getTargetComponent(), nullptr);
    EXPECT_EQ (sequence(), "0");
    newTransaction();
    responder.asyncMenus[0].callback (11);     // "Pattern 2"
    EXPECT_EQ (sequence(), "1");

    // A right click on the footer: the menu hangs from the footer.
    strip->changeListenerCallback (&clip);
    auto* footer = strip->variations[0]->footer.get();
    ASSERT_NE (footer, nullptr);
    footer->mouseDown (mouseEventOn (*footer, { 5.0f, 5.0f }, right));
    ASSERT_EQ (responder.asyncMenus.size(), 2u);
    EXPECT_EQ (responder.asyncMenus[1].options.getTargetComponent(), footer);

    // The strip goes while the menu shows: the answer reaches nothing.
    juce::Component::SafePointer<Variation> section (strip->variations[0]);
    newTransaction();
    list.reset();
    purge();
    ASSERT_EQ (section, nullptr);
    responder.asyncMenus[1].callback (6);      // "Append duplicate section"
    EXPECT_EQ (sequence(), "1");
    EXPECT_EQ (clip.getPatterns().size(), 2);
}

//==============================================================================
TEST_F (StepStripTest, TheVelocityGateEditorSetsVelocitiesAndSnappedGatesOfTheSelectedChannel)
{
    // The clip fills the view: steps of about 30 pixels.
    auto& clip = addStepClip (0.0, 4.0);
    state().stepVelocityVisible = true;
    auto* strip = stripFor (clip, 4.0);
    ASSERT_NE (strip, nullptr);
    strip->setSize (strip->getWidth(), 240);
    auto& v = *strip->variations[0];
    ASSERT_NE (v.velocityGateEditor, nullptr);
    auto& editor = *v.velocityGateEditor;

    // No channel selected: nothing to edit.
    EXPECT_EQ (editor.getSelectedChannel(), nullptr);

    // The editor follows the channel selection (the first selected channel).
    selection->select (clip.getChannels()[1], false);
    EXPECT_EQ (editor.getSelectedChannel(), clip.getChannels()[1]);

    auto pattern = clip.getPatterns()[0];
    pattern.setStep (1, 2, true);
    pattern.setStep (1, 5, true);
    newTransaction();

    const int h = editor.getHeight();
    const auto stepX = [&] (int s, double f) { const auto e = v.getStepEdges (s); return (float) (e.getStart() + f * e.getLength()); };
    const auto channelData = [&] { return StepClip::Pattern::CachedChannel (clip.getPatterns()[0], 1); };
    const auto velocityAt = [] (int y, int height)
    {
        // The top two pixels 127, the bottom two 0, evenly between.
        const int u = height - 2;
        return y < 2 ? 127 : juce::jlimit (0, 127, juce::roundToInt (127.0 - 127.0 / (u - 2) * (juce::jmin (y, u) - 2)));
    };

    for (int y : { 0, 1, 2, 3, h / 3, h / 2, h - 3, h - 2, h - 1, h + 10 })
        EXPECT_EQ (Editor::velocityAtY (y, h), velocityAt (y, h)) << y;

    // Editors of 4 pixels or lower keep the velocity within 0 .. 127.
    for (int height : { 0, 1, 2, 3, 4 })
        for (int y : { -3, 0, 1, 2, 3, 4, 9 })
            EXPECT_TRUE (juce::isPositiveAndNotGreaterThan (Editor::velocityAtY (y, height), 127)) << height << " " << y;

    // A velocity drag on step 2 follows the mouse; down to the bottom it switches the note
    // off; the whole drag is one undo step.
    dragThrough (editor, { { stepX (2, 0.5), (float) (h / 2) } });
    EXPECT_EQ (channelData().velocities[2], velocityAt (h / 2, h));
    EXPECT_TRUE (channelData().steps[2]);
    EXPECT_TRUE (editor.lastCaption.startsWith ("Velocity: ")) << editor.lastCaption;

    newTransaction();
    dragThrough (editor, { { stepX (2, 0.5), 10.0f }, { stepX (2, 0.5), (float) h - 1.0f } });
    EXPECT_FALSE (channelData().steps[2]);
    edit->getUndoManager().undo();
    EXPECT_TRUE (channelData().steps[2]);
    EXPECT_EQ (channelData().velocities[2], velocityAt (h / 2, h));

    // No note at step 7: a velocity drag tells so and changes nothing, unless ctrl enters the note.
    dragThrough (editor, { { stepX (7, 0.5), (float) (h / 2) } });
    EXPECT_EQ (editor.lastCaption, "No note at step");
    EXPECT_FALSE (channelData().steps[7]);
    dragThrough (editor, { { stepX (7, 0.5), (float) (h / 2) } }, juce::ModifierKeys::ctrlModifier);
    EXPECT_TRUE (channelData().steps[7]);

    // Gates (alt): snapped to the parts of a step the time signature gives; ctrl turns
    // snapping off; leaving the step to the right gives 1, to the left 0 (note off).
    auto* sig = edit->getTempoSequence().getTimeSig (0);
    ASSERT_NE (sig, nullptr);
    const juce::ModifierKeys alt (juce::ModifierKeys::altModifier);

    struct GateCase { int numerator, denominator; bool triplets; double at, expected; juce::ModifierKeys extra; };
    const GateCase gates[] = {
        { 4, 4, false, 0.55, 0.5, {} },         // quarters
        { 4, 4, false, 0.8, 0.75, {} },
        { 6, 8, false, 0.55, 0.5, {} },         // sixths
        { 6, 8, false, 0.8, 5.0 / 6.0, {} },
        { 3, 4, true, 0.55, 2.0 / 3.0, {} },    // thirds for triplets
        { 4, 4, false, 0.55, 0.55, juce::ModifierKeys::ctrlModifier },
    };

    for (auto& c : gates)
    {
        SCOPED_TRACE (juce::String (c.numerator) + "/" + juce::String (c.denominator) + " at " + juce::String (c.at));
        sig->numerator = c.numerator;
        sig->denominator = c.denominator;
        sig->triplets = c.triplets;
        dragThrough (editor, { { stepX (5, 0.9), (float) (h / 2) }, { stepX (5, c.at), (float) (h / 2) } }, alt.withFlags (c.extra.getRawFlags()));
        EXPECT_NEAR (channelData().gates[5], c.expected, 0.04);
    }

    sig->numerator = 4;
    sig->denominator = 4;
    sig->triplets = false;
    dragThrough (editor, { { stepX (5, 0.5), (float) (h / 2) }, { stepX (8, 0.5), (float) (h / 2) } }, alt);
    EXPECT_DOUBLE_EQ (channelData().gates[5], 1.0);
    EXPECT_TRUE (channelData().steps[5]);
    dragThrough (editor, { { stepX (5, 0.5), (float) (h / 2) }, { stepX (3, 0.5), (float) (h / 2) } }, alt);
    EXPECT_FALSE (channelData().steps[5]);

    // Shift and alt edit both: the caption has two lines.
    pattern.setStep (1, 9, true);
    dragThrough (editor, { { stepX (9, 0.5), (float) (h / 2) } }, juce::ModifierKeys (juce::ModifierKeys::shiftModifier | juce::ModifierKeys::altModifier));
    EXPECT_TRUE (editor.lastCaption.contains ("\r\n")) << editor.lastCaption;
    EXPECT_TRUE (editor.lastCaption.startsWith ("Velocity: ") && editor.lastCaption.contains ("Gate: ")) << editor.lastCaption;

    // The top edge resizes the velocity area of every strip, between 10 % and 70 %.
    dragThrough (editor, { { 5.0f, 0.0f }, { 5.0f, -2000.0f } });
    EXPECT_FLOAT_EQ (state().stepVelocityHeight.get(), 0.7f);
    dragThrough (editor, { { 5.0f, 1.0f }, { 5.0f, 2000.0f } });
    EXPECT_FLOAT_EQ (state().stepVelocityHeight.get(), 0.1f);
}

//==============================================================================
TEST_F (StepStripTest, AHostilePatternDrawsAndPlaysWithinBounds)
{
    // 4,096 steps of almost no length, a stored row far longer than that.
    auto& clip = addStepClip (0.0, 4.0);
    auto pattern = clip.getPatterns()[0];
    pattern.setStep (0, 0, true);
    pattern.state.setProperty (ModelIds::numNotes, "4096", nullptr);
    pattern.state.setProperty (ModelIds::noteLength, "0.0000001", nullptr);
    pattern.state.getChildWithName (ModelIds::CHANNEL).setProperty (ModelIds::pattern, juce::String::repeatedString ("1", 5000), nullptr);

    auto* strip = stripFor (clip);
    ASSERT_NE (strip, nullptr);
    strip->rebuildSections();

    // The steps read are the pattern's bounded count, each the shortest step (a 64th beat).
    ASSERT_FALSE (strip->variations.isEmpty());
    auto& v = *strip->variations[0];
    EXPECT_EQ (v.stepEnds.size(), StepClip::Pattern::maxNumNotes);
    const double pixelsPerBeat = 0.5 * strip->getWidth() / (strip->rightEdgeTime - strip->leftEdgeTime);
    EXPECT_NEAR (v.stepEnds[63], pixelsPerBeat, 0.01);

    juce::Image image (juce::Image::ARGB, strip->getWidth(), strip->getHeight(), true);
    {
        juce::Graphics g (image);
        strip->paintEntireComponent (g, false);
    }

    // 1,024 steps of a 64th beat last 16 beats (8 s): the 4-second clip plays the first
    // 512 of them, one note each.
    juce::MidiMessageSequence sequence;
    clip.generateMidiSequence (sequence, true);
    int ons = 0;

    for (auto* e : sequence)
        ons += e->message.isNoteOn() ? 1 : 0;

    EXPECT_EQ (ons, 512);

    // One step of a 64th beat per section in a long clip: sections beyond the bound are
    // not made.
    auto& longClip = addStepClip (20.0, 620.0);
    auto p = longClip.getPatterns()[0];
    p.state.setProperty (ModelIds::numNotes, 1, nullptr);
    p.state.setProperty (ModelIds::noteLength, "1e-300", nullptr);
    edit->getViewState().setVisibleTimeRange (false, 0.0, 700.0);
    list->resized();
    laneOf (*track).updateClipPositions (true);
    auto* longStrip = dynamic_cast<StepStrip*> (componentIn (laneOf (*track), &longClip));
    ASSERT_NE (longStrip, nullptr);
    longStrip->rebuildSections();
    EXPECT_EQ (longStrip->variations.size(), StepStrip::maxNumSectionComponents);
}

//==============================================================================
class StepStripViewStateTest  : public AppTest {};

TEST_F (StepStripViewStateTest, WithoutASettingTheEditorsAreHiddenAndTakeHalfTheArea)
{
    juce::SharedResourcePointer<StripEditorUpdater> first;
    EXPECT_FALSE (first->stepVelocityVisible.get());
    EXPECT_FLOAT_EQ (first->stepVelocityHeight.get(), 0.5f);
}

TEST_F (StepStripViewStateTest, TheStateIsReadFromTheSettingInAnyLetterCaseAndStoredWhenTheLastHolderGoes)
{
    // A settings document whose setting is named in other letters.
    auto document = std::make_unique<juce::XmlElement> ("USERSETTINGS");
    auto* setting = document->createNewChildElement ("SETTING");
    setting->setAttribute ("name", "stepclipviewstate");
    auto* stored = setting->createNewChildElement ("STEPCLIPVIEWSTATE");
    stored->setAttribute ("stepVelocityVisible", "1");
    stored->setAttribute ("stepVelocityHeight", "0.3");
    UserSettings::getInstance().replaceXml (std::move (document));

    struct Counter  : public StripEditorUpdater::Listener
    {
        void viewStateChanged() override    { ++count; }
        int count = 0;
    } counter;

    {
        juce::SharedResourcePointer<StripEditorUpdater> a, b;
        EXPECT_EQ (&*a, &*b);
        EXPECT_TRUE (a->stepVelocityVisible.get());
        EXPECT_FLOAT_EQ (a->stepVelocityHeight.get(), 0.3f);

        a->addListener (&counter);
        b->stepVelocityVisible = false;
        EXPECT_EQ (counter.count, 1);
        EXPECT_FALSE (a->stepVelocityVisible.get());
        a->removeListener (&counter);
    }

    // The last holder's going stored the state.
    auto* e = UserSettings::getInstance().getSettingElement (StripEditorUpdater::settingName);
    ASSERT_NE (e, nullptr);
    EXPECT_EQ (e->getStringAttribute ("stepVelocityVisible"), "0");

    // The visibility command flips and stores it with no strip on screen.
    StripEditorUpdater::toggleVelocityVisible();
    e = UserSettings::getInstance().getSettingElement (StripEditorUpdater::settingName);
    ASSERT_NE (e, nullptr);
    EXPECT_EQ (e->getStringAttribute ("stepVelocityVisible"), "1");
    EXPECT_EQ (e->getStringAttribute ("stepVelocityHeight"), "0.3");

    // A stored element of another type gives the defaults.
    UserSettings::getInstance().setSettingElement (StripEditorUpdater::settingName, juce::XmlElement ("OTHER"));
    juce::SharedResourcePointer<StripEditorUpdater> fresh;
    EXPECT_FALSE (fresh->stepVelocityVisible.get());
    EXPECT_FLOAT_EQ (fresh->stepVelocityHeight.get(), 0.5f);
}

TEST_F (StepStripTest, TheVisibilityCommandOpensAndClosesTheVelocityAreaOfEveryStripOnScreen)
{
    auto& first = addStepClip (0.0, 4.0);
    auto& second = addStepClip (6.0, 10.0);
    state().stepVelocityVisible = false;
    auto* a = stripFor (first);
    auto* b = stripFor (second);
    ASSERT_NE (a, nullptr);
    ASSERT_NE (b, nullptr);
    ASSERT_EQ (a->getVelocityAreaHeight(), 0);

    const auto maps = AcceleratorScriptActions::createFunctionMaps();
    const auto& toggle = maps.voidStringFunctions.at ("toggleVisibility");

    toggle ("stepClipVelocity");
    EXPECT_TRUE (state().stepVelocityVisible.get());
    EXPECT_GT (a->getVelocityAreaHeight(), 0);
    EXPECT_EQ (b->getVelocityAreaHeight(), a->getVelocityAreaHeight());
    EXPECT_FALSE (edit->getUndoManager().canUndo());   // a view setting, not an edit change

    toggle ("stepClipVelocity");
    EXPECT_FALSE (state().stepVelocityVisible.get());
    EXPECT_EQ (a->getVelocityAreaHeight(), 0);
    EXPECT_EQ (b->getVelocityAreaHeight(), 0);
}

TEST_F (StepStripTest, AStripThatOutlivesItsEditDropsWhatReadsTheClip)
{
    auto& clip = addStepClip (0.0, 4.0);
    auto* strip = stripFor (clip);
    ASSERT_NE (strip, nullptr);
    ASSERT_FALSE (strip->variations.isEmpty());
    juce::Component::SafePointer<StepStrip> alive (strip);

    // The manager keeps the strip until its purge; the edit goes first.
    list.reset();
    edit.reset();
    ASSERT_NE (alive, nullptr);
    EXPECT_FALSE (alive->isItemAlive());
    EXPECT_TRUE (alive->variations.isEmpty());
    EXPECT_EQ (alive->channelSelector, nullptr);

    // Layout, painting and a playback tick after that touch nothing of the clip.
    alive->setSize (300, 200);
    alive->timerCallback();
    juce::Image image (juce::Image::ARGB, 300, 200, true);
    juce::Graphics g (image);
    alive->paintEntireComponent (g, false);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
}
